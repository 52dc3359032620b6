// The page around the program: the program that fits the page (with threads or without), the
// command line from the address, the data fetched into the program's files, the canvas that shows
// its pictures, its message boxes, and a few figures the browser tests read (frames shown, time to
// the first frame, the exit code).
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const context2d = canvas.getContext('2d', { alpha: false });
  const kDataFiles = ['zorvak.dat', 'kk4.msh', 'Kesdemo.xm', 'pefectos.txt'];

  function setStatus(text) { status.textContent = text; }

  // Only plain relative folders of this site: the address must not lead the page elsewhere.
  function dataFolder() {
    const folder = params.get('data') || 'data';
    return /^[A-Za-z0-9_-]+(\/[A-Za-z0-9_-]+)*$/.test(folder) ? folder : 'data';
  }

  // The command line the address asks for: ?mode=800x600[x16], ?effect=N, ?threads=N, ?script=1,
  // ?fullscreen=1, ?seconds=S, ?log=1, ?stats=1, ?device=hardware|software. A page is a window
  // unless full screen is asked.
  // ?frame=N is a run in virtual time, as the native --headless, that ends on its frame N (frame 0
  // is the first one drawn) and leaves it in the canvas.
  function commandLine() {
    const args = ['--data', '/data'];
    const frame = params.get('frame');
    if (frame !== null && /^\d+$/.test(frame)) {
      // Half a frame past frame N: the run ends before the next one, whatever the rounding.
      args.push('--headless', '--seconds', String((Number(frame) + 0.5) / 60));
    }
    const mode = params.get('mode');
    if (mode && /^\d+x\d+(x(16|32))?$/.test(mode)) {
      args.push('--mode', /x\d+x/.test(mode) ? mode : mode + 'x32');
    }
    if (params.get('fullscreen') !== '1') args.push('--windowed');
    for (const [name, option] of [['effect', '--effect'], ['threads', '--threads'],
                                  ['seconds', '--seconds'], ['start', '--start-at']]) {
      const value = params.get(name);
      if (value !== null && /^\d+(\.\d+)?$/.test(value)) args.push(option, value);
    }
    const device = params.get('device');
    if (device === 'hardware' || device === 'software') args.push('--device', device);
    if (params.get('script') === '1') args.push('--script');
    if (params.get('log') === '1') args.push('--log-commands');
    if (params.get('stats') === '1') args.push('--stats');
    return args;
  }

  function fit() {
    if (document.fullscreenElement) return;
    const scale = Math.min(innerWidth / canvas.width, innerHeight / canvas.height);
    canvas.style.width = Math.floor(canvas.width * scale) + 'px';
    canvas.style.height = Math.floor(canvas.height * scale) + 'px';
  }
  addEventListener('resize', fit);

  const page = {
    paints: 0,       // animation frames the page has painted
    frames: 0,       // pictures the program has shown
    firstFrameMs: -1,
    webgl: null,     // the renderer of the program's WebGL 2 context, once one is made
    exitCode: null,
    messages: [],    // message boxes shown: {caption, text, error}
    log: [],         // lines the program wrote
    // A picture of width x height, RGBA, rows top first.
    show(bytes, width, height) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        fit();
      }
      context2d.putImageData(new ImageData(new Uint8ClampedArray(bytes.buffer), width, height), 0, 0);
      if (page.frames++ === 0) {
        page.firstFrameMs = performance.now();
        fit();
      }
      if (status.dataset.state === 'loading') {
        status.dataset.state = '';
        setStatus(window.zorvakMusic && !zorvakMusic.running() ? 'Click or press a key for sound' : '');
      }
    },
    screenWidth() { return Math.round(screen.width * devicePixelRatio); },
    screenHeight() { return Math.round(screen.height * devicePixelRatio); },
    showCursor(shown) { canvas.style.cursor = shown ? 'auto' : 'none'; },
    // Seconds from the song's start to each (order, row) of positions, by libopenmpt's walk of
    // the song; null when it cannot read the module.
    songTimes(bytes, positions) {
      const lib = page.openmpt;
      if (!lib) return null;
      const file = lib._malloc(bytes.length);
      lib.HEAPU8.set(bytes, file);
      const module = lib._openmpt_module_create_from_memory(file, bytes.length, 0, 0, 0);
      lib._free(file);
      if (!module) return null;
      const times = new Float64Array(positions.length / 2);
      for (let i = 0; i < times.length; ++i) {
        times[i] = lib._openmpt_module_set_position_order_row(module, positions[2 * i],
                                                               positions[2 * i + 1]);
      }
      lib._openmpt_module_destroy(module);
      return times;
    },
    message(caption, text, error) {
      page.messages.push({ caption, text, error: !!error });
      const box = document.getElementById('message');
      box.querySelector('.caption').textContent = caption;
      box.querySelector('.text').textContent = text;
      box.style.display = 'block';
    },
  };
  window.zorvakPage = page;
  function paint() { page.paints++; requestAnimationFrame(paint); }
  requestAnimationFrame(paint);

  // The data, fetched before the program starts: a file the server lacks is left out, so the
  // program finds it missing and says so as it would natively.
  async function fetchData() {
    const folder = dataFolder();
    const files = {};
    await Promise.all(kDataFiles.map(async (name) => {
      const response = await fetch(folder + '/' + name, { cache: 'no-cache' });
      if (response.ok) files[name] = new Uint8Array(await response.arrayBuffer());
    }));
    return files;
  }

  // The program that fits the page: threads need shared memory, which a browser gives only to a
  // cross-origin isolated page; any other page gets the build without threads, whose program
  // draws on one thread and runs on the page's own.
  page.threads = self.crossOriginIsolated === true;
  const program = page.threads ? 'zorvak.js' : 'zorvak-nothreads.js';
  console.log(page.threads
    ? 'zorvak: the build with threads (the page is cross-origin isolated)'
    : 'zorvak: the build without threads (the page is not cross-origin isolated): one thread ' +
      'draws');

  status.dataset.state = 'loading';
  const dataReady = fetchData();
  window.Module = {
    zorvakPage: page,
    zorvakMusic: null,  // music.js
    arguments: commandLine(),
    canvas,
    preRun: [() => {
      if (params.get('vsync') === 'off') ENV.ZORVAK_VSYNC = 'off';
      // The hardware device's depth clamped in its shaders, as where WebGL lacks EXT_depth_clamp.
      if (params.get('depthclamp') === 'off') ENV.ZORVAK_DEPTH_CLAMP = 'off';
      addRunDependency('zorvak-data');
      addRunDependency('zorvak-song-timing');
      import('./player/libopenmpt.worklet.js').then((loaded) => loaded.default()).then((lib) => {
        page.openmpt = lib;
        removeRunDependency('zorvak-song-timing');
      }, (error) => {
        console.warn('music: libopenmpt could not be loaded for the song\'s timing: ' + error);
        removeRunDependency('zorvak-song-timing');
      });
      dataReady.then((files) => {
        FS.mkdir('/data');
        for (const [name, bytes] of Object.entries(files)) FS.writeFile('/data/' + name, bytes);
        removeRunDependency('zorvak-data');
      }, (error) => {
        setStatus('The data could not be fetched: ' + error);
      });
    }],
    print(line) { page.log.push(line); console.log(line); },
    printErr(line) { page.log.push(line); console.warn(line); },
    onExit(code) {
      page.exitCode = code;
      if (!page.messages.length) setStatus('The demo has ended.');
    },
  };
  setStatus(page.threads ? 'Loading…'
                         : 'Loading… (without threads: this page is not cross-origin isolated)');
  // After music.js, which the program finds in the page.
  document.addEventListener('DOMContentLoaded', () => {
    const script = document.createElement('script');
    script.src = program;
    script.onerror = () => setStatus('The program (' + program + ') could not be loaded.');
    document.body.appendChild(script);
  });
})();
