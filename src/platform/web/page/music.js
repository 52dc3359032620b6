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
  const waiting = [];  // messages for the worklet before it is ready

  function post(message) {
    if (node) node.port.postMessage(message); else waiting.push(message);
  }

  audio.audioWorklet.addModule('player/chiptune3.worklet.js').then(() => {
    node = new AudioWorkletNode(audio, 'libopenmpt-processor',
                                { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
    node.port.onmessage = (event) => {
      const data = event.data;
      if (data.cmd === 'pos' && handle !== 0) {
        music.position = { order: data.order, row: data.row, seconds: data.pos };
        Module._ZorvakMusicMixed(data.order, data.row, handle);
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
    running() { return audio.state === 'running'; },
    sampleRate() { return audio.sampleRate; },
    // From the worklet's mixing to the listener: a render quantum, the graph and the output.
    latencyMs() {
      const seconds = 128 / audio.sampleRate + (audio.baseLatency || 0) + (audio.outputLatency || 0);
      return Math.max(1, Math.round(seconds * 1000));
    },
    play(bytes, loop, playHandle) {
      handle = playHandle;
      post({ cmd: 'repeatCount', val: loop ? -1 : 0 });
      post({ cmd: 'play', val: bytes.buffer });
    },
    setVolume(volume) { gain.gain.value = volume; },
    stop() {
      handle = 0;
      post({ cmd: 'stop' });
    },
  };
  window.zorvakMusic = music;
  if (window.Module) Module.zorvakMusic = music;
})();
