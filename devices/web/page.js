// The page around the program: loading, the click to start (sound needs a gesture), URL options,
// fullscreen, and a state the browser test reads (window.skaldo).
'use strict';
(function () {
  var status = document.getElementById('status');
  var screen = document.getElementById('screen');
  var canvas = document.getElementById('canvas');
  var params = new URLSearchParams(location.search);
  var state = (window.skaldo = { phase: 'loading', frames: 0, error: null, output: [] });
  var started = false;

  function fail(line) {
    if (state.phase === 'error') return;
    state.phase = 'error';
    state.error = line;
    status.textContent = line;
    status.className = 'error';
    screen.style.display = '';
    canvas.style.display = 'none';
  }

  // The program's options from the URL: ?s silent, ?l loop, ?from=SECONDS, ?shot=SECONDS (one
  // frame, as /shot), ?bench (the benchmark windows).
  var args = [];
  if (params.has('s')) args.push('/s');
  if (params.has('l')) args.push('/l');
  if (params.has('from')) args.push('/from', params.get('from'));
  if (params.has('shot')) args.push('/shot', params.get('shot'));
  if (params.has('bench')) args.push('/bench');
  var tool = params.has('shot') || params.has('bench');
  var silent = tool || params.has('s');

  if (typeof WebAssembly !== 'object') {
    fail('This browser has no WebAssembly support: the show cannot play here.');
    return;
  }

  var archive = fetch('skaldo.q9').then(function (response) {
    if (!response.ok) throw new Error('skaldo.q9: HTTP ' + response.status);
    return response.arrayBuffer();
  });
  var runtime = new Promise(function (resolve) {
    window.Module = {
      canvas: canvas,
      noInitialRun: true,
      thisProgram: '/SKALDO.EXE',
      print: function (text) {
        console.log(text);
        state.output.push(text);
      },
      printErr: function (text) {
        console.error(text);
        if (started) fail(text);
      },
      onAbort: function (what) { fail('The show could not load: ' + what); },
      onRuntimeInitialized: resolve,
      onFrameDrawn: function () {
        if (state.frames++ === 0) state.firstFrame = performance.now();
      },
      onShowEnded: function () {
        state.phase = 'ended';
        if (document.fullscreenElement) document.exitFullscreen();
        canvas.style.display = 'none';
        screen.style.display = '';
        status.textContent = 'The end. Click to watch again.';
      },
    };
    var script = document.createElement('script');
    script.src = 'skaldo.js';
    script.onerror = function () { fail('The show could not load: skaldo.js is missing.'); };
    document.body.appendChild(script);
  });
  var ready = Promise.all([archive, runtime]).then(function (loaded) {
    Module.FS.writeFile('/SKALDO.EXE', new Uint8Array(loaded[0]));
    state.readyAt = performance.now();
  });
  ready.then(
    function () {
      if (state.phase === 'error') return;
      state.phase = 'ready';
      if (tool) start();
      else status.textContent = 'Click to start';
    },
    function (e) { fail('The show could not load: ' + (e && e.message ? e.message : e)); });

  // Web Audio at the soundtrack's own rate: the browser resamples it to the output.
  function openAudio() {
    if (silent) return Promise.resolve();
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return Promise.resolve();
    try {
      Module.audioContext = new Context({ sampleRate: 1000000 / 45 | 0 });
    } catch (e) {
      return Promise.resolve();
    }
    // A browser that keeps the audio suspended leaves the show silent, on the page's clock.
    var wait = new Promise(function (resolve) { setTimeout(resolve, 1000); });
    return Promise.race([Module.audioContext.resume(), wait]);
  }

  function start() {
    if (started) return;
    started = true;
    state.startedAt = performance.now();
    status.textContent = tool ? 'Measuring…' : 'Starting…';
    openAudio().then(function () {
      // Drawn once the precalculation ends; the page shows the canvas in place of this screen.
      if (!tool) {
        screen.style.display = 'none';
        canvas.style.display = 'block';
      }
      state.phase = tool ? 'measuring' : 'playing';
      // After the page has shown the new state: the tools hold the page until they are done.
      requestAnimationFrame(function () { setTimeout(run, 0); });
      function run() {
        var code = Module.callMain(args);
        if (!tool || state.phase === 'error') return;
        state.exitCode = code;
        var name = params.has('shot') ? 'SHOT.PPM' : 'BENCH.TXT';
        try {
          state.report = Module.FS.readFile('/' + name);
        } catch (e) {
          fail('The program wrote no ' + name + '.');
          return;
        }
        screen.style.display = params.has('shot') ? 'none' : '';
        canvas.style.display = params.has('shot') ? 'block' : 'none';
        if (params.has('bench')) {
          status.textContent = 'Frames per second of the benchmark windows:';
          document.getElementById('report').textContent = new TextDecoder().decode(state.report);
        }
        state.phase = 'done';
      }
    });
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
  }

  screen.addEventListener('click', function () {
    if (state.phase === 'ready') start();
    else if (state.phase === 'ended') location.reload();
  });
  document.addEventListener('dblclick', function (e) {
    if (state.phase === 'playing') toggleFullscreen();
  });
  document.addEventListener('keydown', function (e) {
    if ((e.key === 'f' || e.key === 'F') && !e.ctrlKey && !e.altKey && !e.metaKey) toggleFullscreen();
  });
})();
