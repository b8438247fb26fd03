// The browser backend's JavaScript side: the canvas, the icon, the page's position bar and
// progress, and the audio output that plays the player's ring through an AudioWorklet.
mergeInto(LibraryManager.library, {
  web_page_draw: function (rgba) {
    var canvas = Module['canvas'];
    var context = canvas.getContext('2d');
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4);
    context.putImageData(new ImageData(pixels, 320, 200), 0, 0);
    if (Module['onFrameDrawn']) Module['onFrameDrawn']();
  },

  web_page_set_icon: function (argb, width, height) {
    var canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    var image = canvas.getContext('2d').createImageData(width, height);
    for (var i = 0; i < width * height; ++i) {
      var p = HEAPU32[(argb >> 2) + i];
      image.data.set([(p >> 16) & 255, (p >> 8) & 255, p & 255, p >>> 24], 4 * i);
    }
    canvas.getContext('2d').putImageData(image, 0, 0);
    var link = document.querySelector('link[rel=icon]') || document.createElement('link');
    link.rel = 'icon';
    link.href = canvas.toDataURL('image/png');
    document.head.appendChild(link);
  },

  web_page_outline: function (length, starts, labels, count) {
    var list = [], names = [];
    for (var i = 0; i < count; ++i) {
      list.push(HEAPF64[(starts >> 3) + i]);
      names.push(UTF8ToString(HEAPU32[(labels >> 2) + i]));
    }
    if (Module['onOutline']) Module['onOutline'](length, list, names);
  },

  web_page_position: function (t, paused) {
    if (Module['onPosition']) Module['onPosition'](t, paused !== 0);
  },

  web_page_progress: function (report, done, total) {
    if (Module['onProgress']) Module['onProgress'](UTF8ToString(report), done, total);
  },

  // The output plays the ring the way a DMA engine does. The page makes the AudioContext after
  // the viewer's click has shown the first frame (Module.audioContext, at Module.soundRate, with
  // Module.audioOutput as its way out and Module.workletURL as the processor's code) and calls
  // Module.startAudio, with the reason when it has none; until the processor plays, the played
  // count stays where it is. The ring's
  // bytes are posted to the processor on the audio thread a little ahead of the play position,
  // and the played count follows the processor's reports, moved on by the output's clock between
  // them. Where the output cannot be had after all, the count runs on the page's clock, silent.
  $webAudio: {},
  $webAudioAhead: 11025, // samples posted ahead of the play position (half a second)
  $webAudioPiece: 1024, // the smallest piece worth a message

  web_audio_open__deps: ['$webAudio', '$webAudioPrepare'],
  web_audio_open: function (ring, ringSize, rate) {
    if (!Module['soundWanted']) return 0;
    Module['soundRate'] = rate;
    Module['startAudio'] = webAudioPrepare;
    var a = webAudio;
    a.ring = ring;
    a.mask = ringSize - 1;
    a.rate = rate;
    a.state = 'waiting'; // then 'loading', 'ready' or 'clock'
    a.running = false;
    a.halted = false;
    a.reported = 0;
    a.sent = 0;
    a.generation = 0;
    a.anchor = null;
    a.node = null;
    a.asked = null;
    a.following = false;
    return 1;
  },

  // Makes the processor once the page has made its AudioContext.
  $webAudioPrepare__deps: ['$webAudio', '$webAudioPlay', '$webAudioClock', '$webAudioFollow'],
  $webAudioPrepare: function (problem) {
    var a = webAudio;
    if (a.state !== 'waiting') return;
    var context = Module['audioContext'];
    if (problem || !context || context.sampleRate !== a.rate) {
      webAudioClock(problem || 'the browser has no audio output at the soundtrack\'s rate');
      return;
    }
    a.context = context;
    a.asked = 'running'; // the page has resumed it
    webAudioFollow();
    a.state = 'loading';
    context.audioWorklet.addModule(Module['workletURL']).then(function () {
      if (a.state !== 'loading') return;
      a.node = new AudioWorkletNode(context, 'skaldo-output', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [1],
      });
      a.node.port.onmessage = function (e) {
        if (e.data.generation === a.generation) a.anchor = e.data;
      };
      a.node.connect(Module['audioOutput'] || context.destination);
      a.state = 'ready';
      if (a.running && !a.halted) webAudioPlay();
    }).catch(function (e) {
      if (a.state === 'loading') webAudioClock('the audio processor did not start (' + e + ')');
    });
  },

  // While paused the context is suspended: the output costs nothing and the clock stands. The
  // context follows the player once its calls of the moment are over: a seek while paused stops,
  // starts and halts the output in one go, and must not wake the context on the way. A resume
  // that lands after a later pause is taken back.
  $webAudioFollow__deps: ['$webAudio'],
  $webAudioFollow: function () {
    var a = webAudio;
    if (a.following) return;
    a.following = true;
    Promise.resolve().then(function () {
      a.following = false;
      var context = a.context;
      if (!context || context.state === 'closed') return;
      var wanted = a.running && !a.halted ? 'running' : 'suspended';
      if (wanted === a.asked) return;
      a.asked = wanted;
      if (wanted === 'suspended') {
        context.suspend().catch(function () {});
        return;
      }
      context.resume().then(function () {
        if (a.context === context && a.asked === 'suspended' && context.state === 'running') context.suspend();
      }, function () {});
    });
  },

  // Without an output the count follows the page's clock from where it stands.
  $webAudioClock__deps: ['$webAudio'],
  $webAudioClock: function (why) {
    var a = webAudio;
    a.state = 'clock';
    a.clockBase = a.reported;
    a.clockStart = performance.now();
    if (Module['onSoundLost']) Module['onSoundLost'](why);
  },

  // The processor plays on from the count reported so far: at a start, a resume, or once ready.
  $webAudioPlay__deps: ['$webAudio', '$webAudioSend'],
  $webAudioPlay: function () {
    var a = webAudio;
    if (a.state === 'clock') {
      a.clockBase = a.reported;
      a.clockStart = performance.now();
      return;
    }
    if (a.state !== 'ready') return;
    a.generation++;
    a.anchor = null;
    a.sent = a.reported;
    a.node.port.postMessage({ type: 'play', generation: a.generation, from: a.reported });
    webAudioSend();
  },

  $webAudioSend__deps: ['$webAudio', '$webAudioAhead', '$webAudioPiece'],
  $webAudioSend: function () {
    var a = webAudio;
    if (a.state !== 'ready' || !a.running || a.halted) return;
    // Everything before reported + the lead the player keeps is written; this stays well inside.
    var end = a.reported + webAudioAhead;
    if (end - a.sent < webAudioPiece) return;
    var samples = new Uint8Array(end - a.sent);
    for (var done = 0; done < samples.length;) {
      var offset = (a.sent + done) & a.mask;
      var n = Math.min(samples.length - done, a.mask + 1 - offset);
      samples.set(HEAPU8.subarray(a.ring + offset, a.ring + offset + n), done);
      done += n;
    }
    a.node.port.postMessage(
      { type: 'samples', generation: a.generation, start: a.sent, samples: samples }, [samples.buffer]);
    a.sent = end;
  },

  // The sample now heard: the processor's last report, moved on by the output's clock since the
  // frame it reported, and never past what it had taken.
  $webAudioEstimate__deps: ['$webAudio', '$webAudioSend'],
  $webAudioEstimate: function () {
    var a = webAudio;
    if (!a.running || a.halted) return a.reported;
    var count = a.reported;
    if (a.state === 'clock') {
      count = a.clockBase + Math.floor((performance.now() - a.clockStart) / 1000 * a.rate);
    } else if (a.state === 'ready' && a.anchor) {
      var context = a.context;
      var now = context.currentTime;
      var stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
      if (stamp && stamp.performanceTime > 0) {
        now = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
      }
      count = a.anchor.first + Math.floor(now * context.sampleRate - a.anchor.frame);
      if (count > a.anchor.taken) count = a.anchor.taken;
    }
    if (count > a.reported) a.reported = count;
    webAudioSend();
    return a.reported;
  },

  web_audio_played__deps: ['$webAudioEstimate'],
  web_audio_played: function () {
    return webAudioEstimate();
  },

  web_audio_start__deps: ['$webAudio', '$webAudioPlay', '$webAudioFollow'],
  web_audio_start: function () {
    var a = webAudio;
    a.reported = 0;
    a.running = true;
    a.halted = false;
    webAudioFollow();
    webAudioPlay();
  },

  web_audio_halt__deps: ['$webAudio', '$webAudioEstimate', '$webAudioFollow'],
  web_audio_halt: function () {
    var a = webAudio;
    webAudioEstimate();
    a.halted = true;
    if (a.node) a.node.port.postMessage({ type: 'halt' });
    webAudioFollow();
  },

  // What was handed over but not heard at the halt is handed over again from the ring.
  web_audio_resume__deps: ['$webAudio', '$webAudioPlay', '$webAudioFollow'],
  web_audio_resume: function () {
    var a = webAudio;
    a.halted = false;
    webAudioFollow();
    webAudioPlay();
  },

  // A stop is followed by a start (a seek) or by the close: the context is left as it is.
  web_audio_stop__deps: ['$webAudio'],
  web_audio_stop: function () {
    var a = webAudio;
    a.running = false;
    if (a.node) a.node.port.postMessage({ type: 'halt' });
  },

  web_audio_close__deps: ['$webAudio'],
  web_audio_close: function () {
    var a = webAudio;
    a.running = false;
    a.state = 'closed';
    // The port's handler holds this module: with the port open it would keep the whole instance
    // (and its memory) alive after the run.
    if (a.node) {
      a.node.port.onmessage = null;
      a.node.port.close();
      a.node.disconnect();
    }
    a.node = null;
    if (a.context && a.context.state !== 'closed') a.context.close();
    a.context = null;
  },
});
