// The music: libopenmpt in an AudioWorklet (the chiptune3 package's processor), a gain for the
// demo's volume, and the worklet's reports of the order and row it has mixed handed to the program.
// Browsers start sound only after the viewer's first key or click; until then the song waits.
'use strict';

(function () {
  const audio = new AudioContext();
  const gain = audio.createGain();
  gain.connect(audio.destination);
  let node = null;
  let handle = 0;
  // The worklet's reports are dropped while the program holds the song, and after it goes on
  // until one comes from the moment it went on from (reports already on their way are stale).
  let holding = true;
  let expected = null;
  let resumeTimer = 0;
  // The same song in the page's own libopenmpt (page.js loads it for the song's timing): it tells
  // where a seek of the worklet's lands.
  let seeker = 0;
  const waiting = [];  // messages for the worklet before it is ready

  function post(message) {
    if (node) node.port.postMessage(message); else waiting.push(message);
  }

  audio.audioWorklet.addModule('player/chiptune3.worklet.js').then(() => {
    node = new AudioWorkletNode(audio, 'libopenmpt-processor',
                                { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
    node.port.onmessage = (event) => {
      const data = event.data;
      if (data.cmd === 'pos' && handle !== 0 && !holding) {
        if (expected !== null) {
          if (Math.abs(data.pos - expected) > 0.25) return;
          expected = null;
        }
        music.position = { order: data.order, row: data.row, seconds: data.pos };
        Module._ZorvakMusicMixed(data.order, data.row, data.pos, handle);
      } else if (data.cmd === 'err') {
        console.warn('music: the player reports ' + data.val);
      }
    };
    node.connect(gain);
    node.port.postMessage({ cmd: 'config',
                            val: { repeatCount: -1, stereoSeparation: 100, interpolationFilter: 0 } });
    for (const message of waiting.splice(0)) node.port.postMessage(message);
  }, (error) => console.warn('music: the player could not be loaded: ' + error));

  function unlock() {
    if (audio.state !== 'running') audio.resume();
  }
  for (const type of ['keydown', 'mousedown', 'touchstart']) {
    addEventListener(type, unlock, { capture: true });
  }
  audio.onstatechange = () => {
    const status = document.getElementById('status');
    if (audio.state === 'running' && status.textContent.startsWith('Click')) status.textContent = '';
  };

  const music = {
    context: audio,
    position: null,  // the last order and row the worklet mixed
    // The commands the worklet's rows handed over (the first few hundred): the command, the clock's
    // moment it was handed over and the clock's moment the song's schedule gives that moment.
    handedOver: [],
    noteHandedOver(command, clockMs, scheduledMs) {
      if (music.handedOver.length < 512) music.handedOver.push({ command, clockMs, scheduledMs });
    },
    running() { return audio.state === 'running'; },
    sampleRate() { return audio.sampleRate; },
    // From the worklet's mixing to the listener: a render quantum, the graph and the output.
    latencyMs() {
      const seconds = 128 / audio.sampleRate + (audio.baseLatency || 0) + (audio.outputLatency || 0);
      return Math.max(1, Math.round(seconds * 1000));
    },
    // Loads the song, held at its start until resumeAt; answers its length once through (0 where
    // the page's libopenmpt is missing or cannot read it).
    play(bytes, loop, playHandle) {
      handle = playHandle;
      holding = true;
      const lib = zorvakPage.openmpt;
      if (lib) {
        if (seeker) lib._openmpt_module_destroy(seeker);
        const file = lib._malloc(bytes.length);
        lib.HEAPU8.set(bytes, file);
        seeker = lib._openmpt_module_create_from_memory(file, bytes.length, 0, 0, 0);
        lib._free(file);
      }
      post({ cmd: 'repeatCount', val: loop ? -1 : 0 });
      post({ cmd: 'play', val: bytes.buffer });
      post({ cmd: 'pause' });
      return seeker ? lib._openmpt_module_get_duration_seconds(seeker) : 0;
    },
    pause() {
      holding = true;
      clearTimeout(resumeTimer);
      post({ cmd: 'pause' });
    },
    // Goes on from the song's moment seconds. libopenmpt seeks to the start of a row, which may
    // lie a little after that moment: the song then waits until the clock reaches it.
    resumeAt(seconds) {
      const landing = seeker ? zorvakPage.openmpt._openmpt_module_set_position_seconds(seeker, seconds)
                             : seconds;
      holding = false;
      expected = landing;
      clearTimeout(resumeTimer);
      post({ cmd: 'setPos', val: seconds });
      const waitMs = (landing - seconds) * 1000;
      if (waitMs > 1) {
        resumeTimer = setTimeout(() => post({ cmd: 'unpause' }), waitMs);
      } else {
        post({ cmd: 'unpause' });
      }
    },
    setVolume(volume) { gain.gain.value = volume; },
    stop() {
      handle = 0;
      clearTimeout(resumeTimer);
      post({ cmd: 'stop' });
    },
  };
  window.zorvakMusic = music;
  if (window.Module) Module.zorvakMusic = music;
})();
