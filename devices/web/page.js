// The page around the program: loading and the one line of any failure, the start by a click, a
// tap or a key (sound needs a gesture), the control bar and touch, the URL options, the tools'
// results, and a state the browser test reads (window.skaldo).
'use strict';
(function () {
  function $(id) { return document.getElementById(id); }
  var screen = $('screen'), status = $('status'), notice = $('notice'), progress = $('progress');
  var report = $('report'), files = $('files');
  var stage = $('stage'), canvas = $('canvas'), bar = $('bar'), track = $('track');
  var fill = $('fill'), knob = $('knob'), ticks = $('ticks'), clock = $('time');
  var playButton = $('play'), soundButton = $('sound'), fullButton = $('full');
  var state = (window.skaldo = { phase: 'loading', frames: 0, error: null, output: [], files: {} });

  // The program's options from the address, in the address's order: ?s silent, ?l loop,
  // ?from=SECONDS start time, ?shot=SECONDS the frame of that time (as /shot), ?bench and
  // ?windows the benchmark windows (as /bench and /windows). Tools run in the order written, as
  // on a command line.
  var args = [], tools = [];
  new URLSearchParams(location.search).forEach(function (value, key) {
    if (key === 's') args.push('/s');
    else if (key === 'l') args.push('/l');
    else if (key === 'from') args.push('/from', value);
    else if (key === 'shot') { args.push('/shot', value); tools.push('SHOT.PPM'); }
    else if (key === 'bench') { args.push('/bench'); tools.push('BENCH.TXT'); }
    else if (key === 'windows') { args.push('/windows'); tools.push('WINDOWS.TXT'); }
  });
  var silent = tools.length > 0 || args.indexOf('/s') >= 0;
  var Context = window.AudioContext || window.webkitAudioContext;
  // An AudioWorklet needs a secure page (https, or this machine).
  var worklets = !!Context && window.isSecureContext && typeof AudioWorkletNode === 'function';
  var soundWanted = !silent && worklets;

  function fail(line) {
    if (state.phase === 'error') return;
    state.phase = 'error';
    state.error = line;
    status.textContent = line;
    status.className = 'error';
    notice.textContent = '';
    progress.hidden = true;
    stage.hidden = true;
    screen.hidden = false;
    closeAudio();
    if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(function () {});
  }

  function LoadError(message) { this.message = message; }

  // A line over the top of the picture for a few seconds (and on the screen after the show).
  var message = $('message'), messageTimer = 0;
  function tell(line) {
    notice.textContent = line;
    message.textContent = line;
    message.hidden = false;
    clearTimeout(messageTimer);
    messageTimer = setTimeout(function () { message.hidden = true; }, 6000);
  }

  // The abilities the show needs, each named when missing.
  var SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
                                   10, 8, 1, 6, 0, 65, 0, 253, 15, 11]);
  if (typeof WebAssembly !== 'object') {
    fail('This browser has no WebAssembly: the show cannot play here.');
    return;
  }
  if (!WebAssembly.validate(SIMD_PROBE)) {
    fail('This browser has no WebAssembly SIMD: the show cannot play here.');
    return;
  }
  if (typeof DecompressionStream !== 'function') {
    fail('This browser cannot unpack the show\'s data (no DecompressionStream): the show cannot play here.');
    return;
  }
  if (!silent && !worklets) {
    notice.textContent = window.isSecureContext
      ? 'This browser has no AudioWorklet: the show plays silent.'
      : 'Sound needs a secure (https) page: the show plays silent.';
  }

  // The files, each failure named with its file: the module and the script the program is made
  // of, the archive (gzip, unpacked here), and the audio processor.
  function fetchFile(name) {
    return fetch(name).then(function (response) {
      if (!response.ok) throw new LoadError(name + ': HTTP ' + response.status);
      return response;
    }, function () { throw new LoadError(name + ': the network failed'); });
  }
  function fetchBody(name, read) {
    return fetchFile(name).then(function (response) {
      return read(response).catch(function () { throw new LoadError(name + ': the download broke off'); });
    });
  }
  function scriptURL(text) { return URL.createObjectURL(new Blob([text], { type: 'text/javascript' })); }

  // Compiled as it arrives where the host names its type (the browser then also keeps the compiled
  // code for the next visit), from the whole download elsewhere.
  var moduleLoad = fetchFile('skaldo.wasm').then(function (response) {
    var streamed = WebAssembly.compileStreaming &&
      /^application\/wasm\b/.test(response.headers.get('Content-Type') || '');
    var compiled = streamed ? WebAssembly.compileStreaming(response) : response.arrayBuffer().then(
      function (bytes) { return WebAssembly.compile(bytes); },
      function () { throw new LoadError('skaldo.wasm: the download broke off'); });
    return compiled.catch(function (e) {
      if (e instanceof LoadError) throw e;
      throw new LoadError('skaldo.wasm: not a WebAssembly module this browser can run');
    });
  });
  var factoryLoad = fetchBody('skaldo.js', function (r) { return r.text(); }).then(function (text) {
    return new Promise(function (resolve, reject) {
      var script = document.createElement('script');
      script.src = scriptURL(text);
      script.onload = function () {
        if (typeof window.createSkaldo === 'function') resolve(window.createSkaldo);
        else reject(new LoadError('skaldo.js: not the show\'s script'));
      };
      script.onerror = function () { reject(new LoadError('skaldo.js: not a script this browser can run')); };
      document.head.appendChild(script);
    });
  });
  var archiveLoad = fetchFile('skaldo.q9.gz').then(function (response) {
    var unpacked = response.body.pipeThrough(new DecompressionStream('gzip'));
    return new Response(unpacked).arrayBuffer().then(function (bytes) { return new Uint8Array(bytes); },
      function () { throw new LoadError('skaldo.q9.gz: the data is damaged'); });
  });
  var workletLoad = soundWanted
    ? fetchBody('sound_worklet.js', function (r) { return r.text(); }).then(scriptURL)
    : Promise.resolve(null);

  var loaded = null; // { create, module, archive, worklet }
  Promise.all([factoryLoad, moduleLoad, archiveLoad, workletLoad]).then(function (all) {
    loaded = { create: all[0], module: all[1], archive: all[2], worklet: all[3] };
    state.readyAt = performance.now();
    status.textContent = 'Preparing the show…';
    return prepare(args);
  }).catch(function (e) {
    if (e instanceof LoadError) {
      fail('The show could not load: ' + e.message);
    } else {
      console.error(e);
      fail('The show could not load.');
    }
  });

  // One run of the program. Each run is a fresh instance of the module: "Watch again" gets a new
  // one, made and precalculated while the end of the last run is shown.
  var program = null; // { module, ready, exited, stdout, stderr, aborted }
  var startAsked = null; // the gesture that asked for the start before the run was ready

  function call(run, f) {
    try {
      return f();
    } catch (e) {
      // The program's exit unwinds through here; it has already been taken in by ended.
      if (e === 'unwind' || (e && e.name === 'ExitStatus')) return undefined;
      ended(run, 1, e);
      return undefined;
    }
  }

  // Makes a run and takes it through start-up: the archive, the sound line, the precalculation.
  // It then waits for begin (the show) or begins at once (the tools).
  function prepare(runArgs) {
    var run = { module: null, ready: false, exited: false, stdout: [], stderr: [], aborted: false };
    program = run;
    return new Promise(function (resolve) {
      // Painted first: the precalculation holds the page for a moment.
      requestAnimationFrame(function () { setTimeout(resolve, 0); });
    }).then(function () {
      return loaded.create({
        noInitialRun: true,
        thisProgram: 'skaldo.q9',
        canvas: canvas,
        soundWanted: soundWanted,
        instantiateWasm: function (imports, receive) {
          WebAssembly.instantiate(loaded.module, imports).then(function (instance) {
            receive(instance, loaded.module);
          }, function (e) { ended(run, 1, e); });
          return {};
        },
        print: function (line) {
          run.stdout.push(line);
          state.output.push(line);
        },
        printErr: function (line) { run.stderr.push(line); },
        onAbort: function () { run.aborted = true; },
        quit: function (code, thrown) {
          ended(run, code, thrown);
          throw thrown;
        },
        onFrameDrawn: function () {
          if (run !== program) return;
          if (state.frames++ === 0) state.firstFrame = performance.now();
        },
        onOutline: function (length, starts) { if (run === program) outline(length, starts); },
        onPosition: function (t, paused) { if (run === program) position(t, paused); },
        onProgress: function (text, done, total) { if (run === program) measuring(text, done, total); },
        onSoundLost: function (why) { if (run === program) tell('No sound: ' + why + '.'); },
      });
    }).then(function (module) {
      run.module = module;
      module.FS.writeFile('skaldo.q9', loaded.archive);
      call(run, function () { module.callMain(runArgs); });
      if (run.exited || run !== program) return;
      run.ready = true;
      state.startable = !tools.length;
      if (tools.length) {
        measure(run);
      } else {
        if (state.phase === 'loading') {
          state.phase = 'ready';
          status.textContent = 'Tap or click to start';
        }
        if (startAsked) begin(startAsked);
      }
    }, function (e) {
      if (!run.exited) ended(run, 1, e);
    });
  }

  // Every end of a run: the show's or the tools' own end (status 0), the program's error (its
  // last line on stderr, or on stdout where it says the archive is unreadable), or a crash.
  function ended(run, code, thrown) {
    if (run.exited) return;
    run.exited = true;
    if (run !== program) return;
    var exit = thrown && thrown.name === 'ExitStatus';
    if (run.aborted || !exit) {
      if (thrown) console.error(thrown);
      fail('The show stopped on an internal error.');
      return;
    }
    state.exitCode = code;
    if (code !== 0) {
      var line = run.stderr.length ? run.stderr[run.stderr.length - 1] : run.stdout[run.stdout.length - 1];
      fail(line || 'The show stopped with exit status ' + code + '.');
    } else if (tools.length) {
      measured(run);
    } else {
      showEnded();
    }
  }

  // The show.
  var audio = null; // { context, gain }
  var muted = false;

  // The AudioContext at the soundtrack's own rate (the browser resamples it to the output), made
  // in the activation of the viewer's click. The output starts once the context runs; a browser
  // that keeps it from running leaves the show silent, on a clock of its own, saying why.
  function openAudio(run) {
    var module = run.module;
    var problem = null;
    try {
      var context = new Context({ sampleRate: module.soundRate });
      var gain = context.createGain();
      gain.gain.value = muted ? 0 : 1;
      gain.connect(context.destination);
      audio = { context: context, gain: gain };
      state.audio = context;
      module.audioContext = context;
      module.audioOutput = gain;
      module.workletURL = loaded.worklet;
    } catch (e) {
      problem = 'the browser has no audio output at the soundtrack\'s rate';
    }
    var running = problem ? Promise.resolve() : Promise.race([
      audio.context.resume().catch(function () {}),
      new Promise(function (resolve) { setTimeout(resolve, 2000); }),
    ]);
    running.then(function () {
      if (run !== program || run.exited) return;
      if (!problem && audio.context.state !== 'running') {
        problem = 'the browser kept the sound off';
        closeAudio();
        module.audioContext = null;
      }
      call(run, function () { module.startAudio(problem); });
    });
  }

  function closeAudio() {
    if (audio && audio.context.state !== 'closed') audio.context.close().catch(function () {});
    audio = null;
  }

  function begin(gesture) {
    if (state.phase !== 'loading' && state.phase !== 'ready' && state.phase !== 'ended') return;
    if (!program || !program.ready) {
      startAsked = gesture || true;
      return;
    }
    startAsked = null;
    state.startable = false;
    var run = program, module = run.module;
    state.startedAt = gesture && gesture.timeStamp ? gesture.timeStamp : performance.now();
    state.handledAt = performance.now();
    state.phase = 'playing';
    state.frames = 0;
    soundButton.hidden = !soundWanted;
    screen.hidden = true;
    stage.hidden = false;
    showBar();
    call(run, function () { module._web_begin(); });
    // The first frame is drawn; the audio output, which can take the browser a while to open the
    // first time, follows once it is on the screen (still inside the click's activation).
    if (soundWanted) {
      setTimeout(function () {
        if (run === program && !run.exited) openAudio(run);
      }, 20);
    }
  }

  function showEnded() {
    state.phase = 'ended';
    closeAudio(); // the program's end closed it, unless the show ended before its output began
    if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(function () {});
    stage.hidden = true;
    screen.hidden = false;
    status.textContent = 'The end. Tap or click to watch again.';
    // The next run, from the beginning, ready by the time the viewer asks for it.
    var again = args.filter(function (a, i) { return a !== '/from' && args[i - 1] !== '/from'; });
    prepare(again);
  }

  // The control bar: it shows on a tap, a mouse move or a key, and hides after two seconds of
  // stillness while the show plays.
  var length = 0, shown = { t: -1, paused: null }, hideTimer = 0, dragging = false;

  function showBar() {
    if (state.position && !dragging) place(state.position.t);
    bar.classList.remove('hidden');
    stage.classList.remove('still');
    clearTimeout(hideTimer);
    hideTimer = setTimeout(hideBar, 2000);
  }
  function hideBar() {
    if (dragging || (state.position && state.position.paused) || bar.matches(':hover')) {
      hideTimer = setTimeout(hideBar, 2000);
      return;
    }
    bar.classList.add('hidden');
    stage.classList.add('still');
  }

  function outline(showLength, starts) {
    length = showLength;
    state.outline = { length: showLength, starts: starts };
    ticks.textContent = '';
    starts.forEach(function (s) {
      if (s <= 0) return;
      var tick = document.createElement('span');
      tick.style.left = (100 * s / length) + '%';
      ticks.appendChild(tick);
    });
  }

  function minutes(t) {
    var s = Math.floor(t);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  function position(t, paused) {
    state.position = { t: t, paused: paused };
    if (paused !== shown.paused) {
      playButton.classList.toggle('paused', paused);
      if (paused) showBar();
    }
    // A hidden bar is brought up to date when it shows.
    if (!dragging && !bar.classList.contains('hidden')) place(t);
    shown.paused = paused;
  }

  function place(t) {
    if (Math.floor(t) !== Math.floor(shown.t)) clock.textContent = minutes(t) + ' / ' + minutes(length);
    var at = length > 0 ? 100 * Math.min(t / length, 1) + '%' : '0';
    fill.style.width = at;
    knob.style.left = at;
    shown.t = t;
  }

  function key(name) {
    if (state.phase !== 'playing') return 0;
    var module = program.module;
    return call(program, function () { return module.ccall('web_key', 'number', ['string'], [name]); });
  }

  function seekAt(x) {
    var box = track.getBoundingClientRect();
    var f = Math.min(Math.max((x - box.left) / box.width, 0), 1);
    var t = f * length;
    state.lastSeek = t;
    place(t);
    var module = program.module;
    call(program, function () { module._web_seek(t); });
  }

  track.addEventListener('pointerdown', function (e) {
    if (state.phase !== 'playing') return;
    dragging = true;
    track.setPointerCapture(e.pointerId);
    seekAt(e.clientX);
    showBar();
    e.preventDefault();
  });
  track.addEventListener('pointermove', function (e) {
    if (dragging) seekAt(e.clientX);
  });
  function endDrag() { dragging = false; }
  track.addEventListener('pointerup', endDrag);
  track.addEventListener('pointercancel', endDrag);

  playButton.addEventListener('click', function () {
    key(' ');
    showBar();
  });
  soundButton.addEventListener('click', function () {
    muted = !muted;
    soundButton.classList.toggle('off', muted);
    if (audio) audio.gain.gain.value = muted ? 0 : 1;
    showBar();
  });

  function fullscreenTarget() { return document.fullscreenElement || document.webkitFullscreenElement; }
  function toggleFullscreen() {
    if (fullscreenTarget()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      return;
    }
    var request = stage.requestFullscreen || stage.webkitRequestFullscreen;
    if (!request) return;
    var result = request.call(stage);
    if (result && result.catch) result.catch(function () {});
  }
  // A phone without fullscreen for a page (iPhone) gets no button for it.
  fullButton.hidden = !(stage.requestFullscreen || stage.webkitRequestFullscreen);
  fullButton.addEventListener('click', function () {
    toggleFullscreen();
    showBar();
  });
  // What happens on the bar is the bar's: no pause, no fullscreen from the picture beneath.
  bar.addEventListener('click', function (e) { e.stopPropagation(); });
  bar.addEventListener('dblclick', function (e) { e.stopPropagation(); });

  // On the picture a tap pauses and resumes at once; a mouse click waits a moment, because a
  // double click means fullscreen.
  var pointerType = 'mouse', clickTimer = 0;
  stage.addEventListener('pointerdown', function (e) { pointerType = e.pointerType; });
  stage.addEventListener('pointermove', function (e) {
    if (e.pointerType === 'mouse' && state.phase === 'playing') showBar();
  });
  stage.addEventListener('click', function () {
    if (state.phase !== 'playing') return;
    showBar();
    clearTimeout(clickTimer);
    if (pointerType === 'mouse') clickTimer = setTimeout(function () { key(' '); }, 250);
    else key(' ');
  });
  stage.addEventListener('dblclick', function () {
    clearTimeout(clickTimer);
    if (state.phase === 'playing') toggleFullscreen();
  });

  screen.addEventListener('click', function (e) {
    if (tools.length === 0) begin(e);
  });
  document.addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    if (state.phase !== 'playing') {
      if ((e.key === 'Enter' || e.key === ' ') && tools.length === 0 && state.phase !== 'error') {
        e.preventDefault();
        begin(e);
      }
      return;
    }
    if (e.key === 'f' || e.key === 'F') {
      toggleFullscreen();
      return;
    }
    if (e.repeat && e.key === ' ') return;
    if (key(e.key)) {
      e.preventDefault();
      showBar();
    }
  });

  // The tools: they start at once and show their progress, then their files.
  var figures = tools.filter(function (name) { return name !== 'SHOT.PPM'; });
  function measure(run) {
    document.body.classList.add('tool');
    state.phase = 'measuring';
    status.textContent = figures.length ? 'Measuring…' : 'Drawing the frame…';
    stage.hidden = false;
    bar.hidden = true;
    var module = run.module;
    call(run, function () { module._web_begin(); });
  }

  function measuring(text, done, total) {
    status.textContent = 'Measuring the benchmark windows: ' + done + ' of ' + total;
    progress.hidden = false;
    progress.max = total;
    progress.value = done;
    report.textContent = text;
  }

  function measured(run) {
    for (var i = 0; i < tools.length; i++) {
      var name = tools[i];
      var bytes;
      try {
        bytes = run.module.FS.readFile(name);
      } catch (e) {
        fail('The program wrote no ' + name + '.');
        return;
      }
      state.files[name] = bytes;
      if (files.querySelector('[download="' + name + '"]')) continue;
      var link = document.createElement('a');
      link.download = link.textContent = name;
      link.href = URL.createObjectURL(new Blob([bytes]));
      files.appendChild(link);
    }
    progress.hidden = true;
    if (figures.length) {
      report.textContent = figures.map(function (name) {
        return (figures.length > 1 ? name + ':\n' : '') + new TextDecoder().decode(state.files[name]);
      }).join('\n');
      status.textContent = 'Frames per second of the benchmark windows:';
      // The picture is the last frame drawn, as on the native program's screen.
      if (state.files['SHOT.PPM'] && tools[tools.length - 1] !== 'SHOT.PPM') {
        status.textContent = 'Frames per second of the benchmark windows (the shot is in SHOT.PPM; the ' +
          'picture is the benchmark\'s last frame):';
      }
    } else {
      status.textContent = 'The frame of ' + new URLSearchParams(location.search).get('shot') + ' s:';
    }
    stage.hidden = !state.files['SHOT.PPM'];
    state.phase = 'done';
  }
})();
