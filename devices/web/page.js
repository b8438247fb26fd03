// The page around the program: loading with its progress and the one line of any failure, the
// start by a click, a tap or a key (sound needs a gesture), the control bar for mouse, touch and
// keyboard, the URL options, the tools' results, the offline copy, and a state the browser test
// reads (window.skaldo).
'use strict';
(function () {
  function $(id) { return document.getElementById(id); }
  var screen = $('screen'), start = $('start'), status = $('status'), notice = $('notice');
  var progress = $('progress'), retry = $('retry'), report = $('report'), files = $('files');
  var live = $('live');
  var stage = $('stage'), picture = $('picture'), canvas = $('canvas'), bar = $('bar');
  var track = $('track'), fill = $('fill'), knob = $('knob'), ticks = $('ticks'), clock = $('time');
  var playButton = $('play'), centerButton = $('center'), soundButton = $('sound');
  var fullButton = $('full'), jumpMark = $('jump');
  // runs: a WeakRef to each run's module, so that the test can see finished runs let go.
  var state = (window.skaldo = { phase: 'loading', frames: 0, error: null, output: [], files: {}, runs: [] });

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
  var looping = args.indexOf('/l') >= 0;
  var Context = window.AudioContext || window.webkitAudioContext;
  // An AudioWorklet needs a secure page (https, or this machine).
  var worklets = !!Context && window.isSecureContext && typeof AudioWorkletNode === 'function';
  var soundWanted = !silent && worklets;
  // Why the show plays silent though the viewer did not ask for it (null while sound is possible).
  var soundProblem = null;
  // The program's output rate (1,000,000 / 45 Hz in whole hertz, devices/sound.h): a tap made
  // while the page still loads makes the audio output at it at once, before the program can tell
  // it. The program's own rate decides: a context at any other rate is made again.
  var SOUND_RATE = 22222;

  // Status lines go to the screen and, for a screen reader, to the live region.
  function announce(line) {
    live.textContent = line;
    state.announced = line;
  }
  function say(line) {
    status.textContent = line;
    announce(line);
  }

  // The start screen is a button while a start (or a start again) can be asked for.
  function startable(yes, label) {
    if (yes) {
      start.setAttribute('role', 'button');
      start.tabIndex = 0;
      start.setAttribute('aria-label', label);
    } else {
      start.removeAttribute('role');
      start.removeAttribute('tabindex');
      start.removeAttribute('aria-label');
    }
  }

  function fail(line, retryable) {
    if (state.phase === 'error') return;
    state.phase = 'error';
    state.error = line;
    say(line);
    status.className = 'error';
    notice.textContent = '';
    progress.hidden = true;
    retry.hidden = !retryable;
    stage.hidden = true;
    screen.hidden = false;
    document.body.classList.add('failed');
    startable(false);
    clearInterval(stallTimer);
    closeAudio();
    if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(function () {});
  }
  retry.addEventListener('click', function () { location.reload(); });

  // kind: 'http', 'network', 'dropped' or null (the line says it all).
  function LoadError(message, kind) {
    this.message = message;
    this.kind = kind || null;
  }

  // A line over the top of the picture for a few seconds (and on the screen after the show).
  var message = $('message'), messageTimer = 0;
  function tell(line) {
    notice.textContent = line;
    message.textContent = line;
    message.hidden = false;
    announce(line);
    clearTimeout(messageTimer);
    messageTimer = setTimeout(function () { message.hidden = true; }, 6000);
  }

  // A tap or a key starts the show once it is ready, or as soon as it is when it comes earlier.
  startable(!tools.length, 'Start the show');

  // Browsers run no WebAssembly module fetched from a file: the page must come from a server.
  if (location.protocol === 'file:') {
    fail('Open this page through a web server (see readme.txt)');
    return;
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
    soundProblem = window.isSecureContext ? 'this browser has no AudioWorklet'
      : 'sound needs a secure (https) page';
    notice.textContent = window.isSecureContext
      ? 'This browser has no AudioWorklet: the show plays silent.'
      : 'Sound needs a secure (https) page: the show plays silent.';
  }

  // What has come so far of the files: the line and the bar, and a stall named after 15 s without
  // a byte. A host that compresses on the way (Content-Encoding) gives no length of what arrives.
  var loading = { done: 0, total: 0, waiting: 4, unknown: false, last: performance.now(), stalled: false };
  var STALL_MS = 15000;
  function megabytes(n) { return (n / 1e6).toFixed(1); }
  function showLoading() {
    if (state.phase !== 'loading' || loaded) return;
    var known = loading.waiting === 0 && !loading.unknown && loading.total > 0;
    status.textContent = known ? 'Loading ' + megabytes(loading.done) + ' of ' + megabytes(loading.total) + ' MB'
      : 'Loading ' + megabytes(loading.done) + ' MB';
    progress.hidden = false;
    if (known) {
      progress.max = loading.total;
      progress.value = Math.min(loading.done, loading.total);
    } else {
      progress.removeAttribute('value');
    }
  }
  var stallTimer = setInterval(function () {
    if (state.phase !== 'loading' || loaded) {
      clearInterval(stallTimer);
      return;
    }
    var stalled = performance.now() - loading.last >= STALL_MS;
    if (stalled === loading.stalled) return;
    loading.stalled = stalled;
    retry.hidden = !stalled;
    if (stalled) say('The download has stalled: nothing came for 15 seconds. Check the network, or try again.');
    else showLoading();
  }, 1000);

  // The body of a response, counted as it arrives; a connection that breaks off is named as such.
  function counted(name, response) {
    var length = Number(response.headers.get('Content-Length'));
    if (length > 0 && !response.headers.get('Content-Encoding')) loading.total += length;
    else loading.unknown = true;
    var reader = response.body.getReader();
    var body = new ReadableStream({
      pull: function (controller) {
        return reader.read().then(function (piece) {
          if (piece.done) {
            controller.close();
            return;
          }
          loading.done += piece.value.byteLength;
          loading.last = performance.now();
          if (loading.stalled) {
            loading.stalled = false;
            retry.hidden = true;
          }
          showLoading();
          controller.enqueue(piece.value);
        }, function (e) { controller.error(e); });
      },
      cancel: function (why) { return reader.cancel(why); },
    });
    return new Response(body, { status: response.status, statusText: response.statusText, headers: response.headers });
  }

  // The files, each failure named with its file: the module and the script the program is made
  // of, the archive, and the audio processor.
  function fetchFile(name) {
    return fetch(name).then(function (response) {
      loading.waiting--;
      if (!response.ok) throw new LoadError(name + ': HTTP ' + response.status, 'http');
      return counted(name, response);
    }, function () {
      loading.waiting--;
      throw new LoadError(navigator.onLine === false ? 'this device is offline. Connect it and try again.'
        : 'the connection to the host failed (' + name + '). Check the network and try again.', 'network');
    });
  }
  // A body that breaks off is a dropped connection: the data is checked only once it is whole.
  function readAll(name, response, read) {
    return read(response).catch(function () {
      throw new LoadError('the connection dropped while ' + name + ' was loading. Try again.', 'dropped');
    });
  }
  function scriptURL(text) { return URL.createObjectURL(new Blob([text], { type: 'text/javascript' })); }
  function looksLikePage(text) { return /^\s*</.test(text); }

  var moduleLoad = fetchFile('skaldo.wasm').then(function (response) {
    return readAll('skaldo.wasm', response, function (r) { return r.arrayBuffer(); });
  }).then(function (bytes) {
    return WebAssembly.compile(bytes).catch(function () {
      throw new LoadError('skaldo.wasm: not a WebAssembly module this browser can run');
    });
  });
  // The script is checked before it runs: a host that answers a missing file with its own page
  // would otherwise meet the viewer as a syntax error.
  var factoryLoad = fetchFile('skaldo.js').then(function (response) {
    return readAll('skaldo.js', response, function (r) { return r.text(); });
  }).then(function (text) {
    if (looksLikePage(text)) throw new LoadError('skaldo.js: the host sent a web page in its place (is the file there?)');
    try {
      new Function(text); // eslint-disable-line no-new-func -- parsed only, not run
    } catch (e) {
      throw new LoadError('skaldo.js: not a script this browser can run');
    }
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
  // The archive comes gzip-compressed; a host may also have unpacked it, on disk or on the way
  // (Content-Encoding: gzip, which the browser undoes): its first bytes tell.
  var archiveLoad = fetchFile('skaldo.q9.gz').then(function (response) {
    return readAll('skaldo.q9.gz', response, function (r) { return r.arrayBuffer(); });
  }).then(function (buffer) {
    var bytes = new Uint8Array(buffer);
    if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) return bytes;
    var unpacked = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(unpacked).arrayBuffer().then(function (whole) { return new Uint8Array(whole); },
      function () { throw new LoadError(null, 'damaged'); });
  });
  // Without its processor the show plays silent, and says why.
  var workletLoad = soundWanted ? fetchFile('sound_worklet.js').then(function (response) {
    return readAll('sound_worklet.js', response, function (r) { return r.text(); });
  }).then(function (text) {
    if (looksLikePage(text)) throw new LoadError('a web page');
    return scriptURL(text);
  }).catch(function () {
    soundWanted = false;
    soundProblem = 'the sound processor (sound_worklet.js) did not load';
    notice.textContent = 'The sound processor (sound_worklet.js) did not load: the show plays silent.';
    return null;
  }) : Promise.resolve(null);
  if (!soundWanted) loading.waiting--;

  var loaded = null; // { create, module, archive, worklet }
  Promise.all([factoryLoad, moduleLoad, archiveLoad, workletLoad]).then(function (all) {
    loaded = { create: all[0], module: all[1], archive: all[2], worklet: all[3] };
    state.readyAt = performance.now();
    progress.hidden = true;
    retry.hidden = true;
    say('Preparing the show…');
    keepForOffline();
    return prepare(args);
  }).catch(function (e) {
    if (e instanceof LoadError && e.kind === 'damaged') {
      fail('The show\'s data is damaged (skaldo.q9.gz does not unpack).');
    } else if (e instanceof LoadError) {
      fail('The show could not load: ' + e.message, e.kind === 'network' || e.kind === 'dropped');
    } else {
      console.error(e);
      fail('The show could not load.');
    }
  });

  // After one visit the show plays with no network: a worker keeps this build's files. A host that
  // does not send it as a script (or has none) gets no worker, and the page plays on as it is.
  function keepForOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    fetch('service_worker.js', { cache: 'no-cache' }).then(function (response) {
      if (!response.ok || !/javascript/.test(response.headers.get('Content-Type') || '')) return null;
      return navigator.serviceWorker.register('service_worker.js').then(function () {
        return navigator.serviceWorker.ready;
      }).then(function () { state.offline = true; });
    }).catch(function () {});
  }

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
        onOutline: function (length, starts, labels) { if (run === program) outline(length, starts, labels); },
        onPosition: function (t, paused) { if (run === program) position(t, paused); },
        onProgress: function (text, done, total) { if (run === program) measuring(text, done, total); },
        onSoundLost: function (why) { if (run === program) soundLost(why); },
      });
    }).then(function (module) {
      run.module = module;
      if (typeof WeakRef === 'function') state.runs.push(new WeakRef(module));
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
          say('Tap or click to start');
          startable(true, 'Start the show');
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
      // The archive's faults in words a viewer reads, the program's own line kept after them.
      if (/^(bad data|missing data|read error): |^Cannot read the data/.test(line || '')) {
        fail('The show\'s data is damaged (' + line.replace(/\.$/, '') + ').');
      } else {
        fail(line || 'The show stopped with exit status ' + code + '.');
      }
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
  // and resumed in a viewer's gesture: some browsers (iOS) allow sound only inside the gesture.
  function makeAudio(rate) {
    try {
      var context = new Context({ sampleRate: rate });
      var gain = context.createGain();
      gain.gain.value = muted ? 0 : 1;
      gain.connect(context.destination);
      audio = { context: context, gain: gain };
      state.audio = context;
      context.resume().catch(function () {});
    } catch (e) {
      audio = null;
    }
  }

  // The output starts once the context runs; a browser that keeps it from running leaves the
  // show silent, on a clock of its own, saying why.
  function openAudio(run) {
    var module = run.module;
    var problem = null;
    if (audio && audio.context.sampleRate !== module.soundRate) closeAudio();
    if (!audio) makeAudio(module.soundRate);
    if (audio) {
      module.audioContext = audio.context;
      module.audioOutput = audio.gain;
      module.workletURL = loaded.worklet;
    } else {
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

  function soundLost(why) {
    soundProblem = why;
    showSound();
    tell('No sound: ' + why + '.');
  }

  // The sound button: shown unless the viewer asked for silence; where sound failed it stays, off,
  // and says why.
  function showSound() {
    soundButton.hidden = silent;
    var off = muted || !!soundProblem;
    soundButton.classList.toggle('off', off);
    soundButton.setAttribute('aria-pressed', String(off));
    soundButton.setAttribute('aria-disabled', String(!!soundProblem));
  }
  function toggleSound() {
    if (soundButton.hidden) return;
    if (soundProblem) {
      tell('No sound: ' + soundProblem + '.');
      return;
    }
    muted = !muted;
    if (audio) audio.gain.gain.value = muted ? 0 : 1;
    showSound();
    tell(muted ? 'Sound off' : 'Sound on');
  }

  function begin(gesture) {
    if (state.phase !== 'loading' && state.phase !== 'ready' && state.phase !== 'ended') return;
    if (!program || !program.ready) {
      // The sound is allowed now, inside the gesture: made at once, before the show is ready.
      if (soundWanted && !audio && gesture && gesture.type) {
        makeAudio(SOUND_RATE);
        state.audioInGesture = !!audio;
      }
      startAsked = gesture || true;
      return;
    }
    startAsked = null;
    state.startable = false;
    startable(false);
    var run = program, module = run.module;
    state.startedAt = gesture && gesture.timeStamp ? gesture.timeStamp : performance.now();
    state.handledAt = performance.now();
    state.phase = 'playing';
    state.frames = 0;
    shown.paused = null;
    showSound();
    screen.hidden = true;
    stage.hidden = false;
    drawTicks();
    showBar();
    call(run, function () { module._web_begin(); });
    announce('Playing');
    // Started from the keyboard, the focus goes on with it to the bar (the start screen is gone).
    if (gesture && gesture.type === 'keydown') playButton.focus();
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
    say('The end. Tap or click to watch again.');
    startable(true, 'Watch again');
    // The next run, from the beginning, ready by the time the viewer asks for it.
    var again = args.filter(function (a, i) { return a !== '/from' && args[i - 1] !== '/from'; });
    prepare(again);
  }

  // The control bar: it shows on a tap, a mouse move or a key, and hides after two seconds of
  // stillness while the show plays. The pointer of the last touch decides what a tap means.
  var length = 0, scenes = [], shown = { t: -1, second: -1, paused: null }, hideTimer = 0;
  var dragging = false, endHeld = false, pointerType = 'mouse';

  function barShown() { return !bar.classList.contains('hidden'); }
  function showBar() {
    if (state.position && !dragging) place(state.position.t);
    bar.classList.remove('hidden');
    picture.classList.add('showing');
    stage.classList.remove('still');
    clearTimeout(hideTimer);
    hideTimer = setTimeout(hideBar, 2000);
  }
  // Kept while paused, dragged or under the mouse (a touch leaves :hover behind where it was).
  function hideBar() {
    if (dragging || (state.position && state.position.paused) || (pointerType === 'mouse' && bar.matches(':hover'))) {
      hideTimer = setTimeout(hideBar, 2000);
      return;
    }
    hideNow();
  }
  function hideNow() {
    clearTimeout(hideTimer);
    bar.classList.add('hidden');
    picture.classList.remove('showing');
    stage.classList.add('still');
  }

  // A scene's name as the program gives it; the opening titles show no effect.
  function sceneName(name) {
    return name || 'Titles';
  }

  function outline(showLength, starts, labels) {
    length = showLength;
    scenes = starts.map(function (s, i) { return { start: s, name: sceneName(labels[i]) }; });
    state.outline = { length: showLength, starts: starts, names: scenes.map(function (s) { return s.name; }) };
    track.setAttribute('aria-valuemax', String(Math.floor(length)));
    drawTicks();
  }

  // A mark where a scene starts; marks closer than a few pixels on a narrow bar (a scene's
  // crossfade and its steady part) keep only the first, so they do not fuse into one thick mark.
  var TICK_GAP = 6;
  function drawTicks() {
    ticks.textContent = '';
    var width = track.clientWidth, last = -Infinity;
    state.ticks = [];
    scenes.forEach(function (scene) {
      if (scene.start <= 0 || length <= 0) return;
      var x = width * scene.start / length;
      if (width > 0 && x - last < TICK_GAP) return;
      last = x;
      var tick = document.createElement('span');
      tick.style.left = (100 * scene.start / length) + '%';
      ticks.appendChild(tick);
      state.ticks.push(scene.start);
    });
  }
  window.addEventListener('resize', drawTicks);

  function minutes(t) {
    var s = Math.floor(t);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }
  function sceneAt(t) {
    var name = '';
    scenes.forEach(function (scene) { if (scene.start <= t) name = scene.name; });
    return name;
  }

  function position(t, paused) {
    state.position = { t: t, paused: paused };
    if (paused !== shown.paused) {
      playButton.classList.toggle('paused', paused);
      centerButton.classList.toggle('paused', paused);
      playButton.setAttribute('aria-label', paused ? 'Play' : 'Pause');
      centerButton.setAttribute('aria-label', paused ? 'Play' : 'Pause');
      if (shown.paused !== null) announce(paused ? 'Paused' : 'Playing');
      if (paused) showBar();
    }
    // A hidden bar is brought up to date when it shows; the slider's value for a screen reader
    // once a second.
    if (!dragging && barShown()) place(t);
    else if (!dragging) describe(t);
    shown.paused = paused;
  }

  function describe(t) {
    var second = Math.floor(Math.min(t, length));
    if (second === shown.second) return;
    shown.second = second;
    track.setAttribute('aria-valuenow', String(second));
    var name = sceneAt(t);
    track.setAttribute('aria-valuetext', minutes(second) + ' of ' + minutes(length) + (name ? ', ' + name : ''));
  }

  function place(t) {
    if (Math.floor(t) !== Math.floor(shown.t)) clock.textContent = minutes(t) + ' / ' + minutes(length);
    var at = length > 0 ? 100 * Math.min(t / length, 1) + '%' : '0';
    fill.style.width = at;
    knob.style.left = at;
    shown.t = t;
    describe(t);
  }

  function key(name) {
    if (state.phase !== 'playing') return 0;
    var module = program.module;
    return call(program, function () { return module.ccall('web_key', 'number', ['string'], [name]); });
  }
  function togglePause() { key(' '); }

  // Play on from demo second t (the end ends the show).
  function seekTo(t) {
    if (state.phase !== 'playing') return;
    t = Math.min(Math.max(t, 0), length);
    state.lastSeek = t;
    place(t);
    var module = program.module;
    call(program, function () { module._web_seek(t); });
  }

  // A drag that reaches the end holds there: the show ends only if the knob is let go at the end.
  function seekAt(x) {
    var box = track.getBoundingClientRect();
    var f = Math.min(Math.max((x - box.left) / box.width, 0), 1);
    endHeld = f >= 1;
    if (endHeld) {
      place(length);
      return;
    }
    seekTo(f * length);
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
  track.addEventListener('pointerup', function () {
    dragging = false;
    if (endHeld) seekTo(length);
    endHeld = false;
  });
  track.addEventListener('pointercancel', function () {
    dragging = false;
    endHeld = false;
  });

  // The slider's keys: the arrows step as the show's own do, Home and End go to either end.
  function sliderKey(e) {
    if (e.key === 'ArrowUp' || e.key === 'ArrowRight') key('ArrowRight');
    else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') key('ArrowLeft');
    else if (e.key === 'Home') seekTo(0);
    else if (e.key === 'End') seekTo(length);
    else return false;
    e.preventDefault();
    showBar();
    return true;
  }

  playButton.addEventListener('click', function () {
    togglePause();
    showBar();
  });
  centerButton.addEventListener('click', function (e) {
    e.stopPropagation();
    togglePause();
    showBar();
  });
  soundButton.addEventListener('click', function () {
    toggleSound();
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
    // A phone turns to landscape, where the 4:3 picture fills the screen, if the browser lets it.
    var turn = function () {
      var orientation = window.screen.orientation;
      var phone = pointerType !== 'mouse' || window.matchMedia('(pointer: coarse)').matches;
      if (phone && orientation && orientation.lock) orientation.lock('landscape').catch(function () {});
    };
    if (result && result.then) result.then(turn, function () {});
    else turn();
  }
  function fullscreenChanged() {
    var full = !!fullscreenTarget();
    fullButton.setAttribute('aria-pressed', String(full));
    fullButton.setAttribute('aria-label', full ? 'Leave fullscreen' : 'Fullscreen');
  }
  document.addEventListener('fullscreenchange', fullscreenChanged);
  document.addEventListener('webkitfullscreenchange', fullscreenChanged);
  // A phone without fullscreen for a page (iPhone) gets no button for it.
  fullButton.hidden = !(stage.requestFullscreen || stage.webkitRequestFullscreen);
  fullButton.addEventListener('click', function () {
    toggleFullscreen();
    showBar();
  });
  // What happens on the bar is the bar's: no pause, no fullscreen from the picture beneath.
  bar.addEventListener('click', function (e) { e.stopPropagation(); });
  bar.addEventListener('dblclick', function (e) { e.stopPropagation(); });
  // Focus that reaches a control by the keyboard brings the bar up.
  picture.addEventListener('focusin', function () { if (state.phase === 'playing') showBar(); });

  document.addEventListener('pointerdown', function (e) {
    pointerType = e.pointerType;
    stage.classList.toggle('touch', e.pointerType !== 'mouse');
  }, true);
  stage.addEventListener('pointermove', function (e) {
    if (e.pointerType === 'mouse' && state.phase === 'playing') showBar();
  });

  // On the picture a mouse click pauses and resumes after a moment (a double click means
  // fullscreen), as desktop video players do. A tap shows the bar, or hides it where it shows; a
  // double tap on the left or right third jumps 5 s back or ahead.
  var clickTimer = 0, lastTap = null, jumpTimer = 0, JUMP = 5, DOUBLE_TAP_MS = 350;
  stage.addEventListener('click', function (e) {
    if (state.phase !== 'playing') return;
    if (pointerType === 'mouse') {
      showBar();
      clearTimeout(clickTimer);
      clickTimer = setTimeout(togglePause, 250);
      return;
    }
    var box = picture.getBoundingClientRect();
    var side = e.clientX < box.left + box.width / 3 ? -1 : e.clientX >= box.right - box.width / 3 ? 1 : 0;
    if (lastTap && side !== 0 && side === lastTap.side && e.timeStamp - lastTap.at < DOUBLE_TAP_MS) {
      // More taps in a row jump further; the bar stays as it was before the first.
      lastTap.at = e.timeStamp;
      jump(side * JUMP);
      if (lastTap.barWas) showBar();
      else hideNow();
      return;
    }
    lastTap = { side: side, at: e.timeStamp, barWas: barShown() };
    if (barShown()) hideNow();
    else showBar();
  });
  stage.addEventListener('dblclick', function () {
    clearTimeout(clickTimer);
    if (state.phase === 'playing' && pointerType === 'mouse') toggleFullscreen();
  });

  function jump(dt) {
    // Taps quicker than the frames that show them jump on from the last jump.
    var from = state.position ? state.position.t : 0;
    if (state.lastJump && performance.now() - state.lastJump.at < 500) from = state.lastJump.to;
    seekTo(from + dt);
    state.lastJump = { at: performance.now(), to: Math.min(Math.max(from + dt, 0), length) };
    jumpMark.textContent = dt < 0 ? '\u00ab ' + -dt + ' s' : dt + ' s \u00bb';
    jumpMark.className = (dt < 0 ? 'back' : 'ahead') + ' shown';
    clearTimeout(jumpTimer);
    jumpTimer = setTimeout(function () { jumpMark.className = dt < 0 ? 'back' : 'ahead'; }, 600);
  }

  screen.addEventListener('click', function (e) {
    if (tools.length === 0 && !retry.contains(e.target)) begin(e);
  });
  // The show's keys, the page's (F fullscreen, M sound) and a focused control's own; every other
  // key is the browser's (Tab moves the focus).
  var SHOW_KEYS = { Escape: 1, ArrowLeft: 1, ArrowRight: 1, PageUp: 1, PageDown: 1, ' ': 1, l: 1, L: 1, v: 1, V: 1 };
  document.addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    var target = e.target;
    var control = target && target !== start && (target.tagName === 'BUTTON' || target.tagName === 'A');
    if (state.phase !== 'playing') {
      if ((e.key === 'Enter' || e.key === ' ') && !control && tools.length === 0 && state.phase !== 'error') {
        e.preventDefault();
        begin(e);
      }
      return;
    }
    if (control && (e.key === ' ' || e.key === 'Enter')) return;
    if (target === track && sliderKey(e)) return;
    if (e.key === 'f' || e.key === 'F') {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (e.key === 'm' || e.key === 'M') {
      e.preventDefault();
      toggleSound();
      showBar();
      return;
    }
    if (!SHOW_KEYS[e.key]) return;
    e.preventDefault();
    if (e.repeat && e.key === ' ') return;
    if (!key(e.key)) return;
    showBar();
    if (e.key === 'l' || e.key === 'L') {
      looping = !looping;
      tell(looping ? 'Loop on' : 'Loop off');
    }
  });

  // The tools: they start at once and show their progress, then their files.
  var figures = tools.filter(function (name) { return name !== 'SHOT.PPM'; });
  function measure(run) {
    document.body.classList.add('tool');
    startable(false);
    state.phase = 'measuring';
    say(figures.length ? 'Measuring…' : 'Drawing the frame…');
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

  // The time of ?shot as the program reads it: a plain decimal, anything else 0.
  function shotLabel() {
    var text = new URLSearchParams(location.search).get('shot') || '';
    var value = /^[-+0-9.eE]+$/.test(text) ? Number(text) : NaN;
    if (isFinite(value)) return 'The frame of ' + text + ' s:';
    return 'The frame of 0 s (' + (text ? '"' + text + '" is not a number' : 'no time was given') + '):';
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
      say('Frames per second of the benchmark windows:');
      // The picture is the last frame drawn, as on the native program's screen.
      if (state.files['SHOT.PPM'] && tools[tools.length - 1] !== 'SHOT.PPM') {
        say('Frames per second of the benchmark windows (the shot is in SHOT.PPM; the ' +
          'picture is the benchmark\'s last frame):');
      }
    } else {
      say(shotLabel());
    }
    stage.hidden = !state.files['SHOT.PPM'];
    state.phase = 'done';
  }
})();
