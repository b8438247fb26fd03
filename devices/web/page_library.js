// The browser backend's JavaScript side: the canvas, the icon, and Web Audio playing the ring.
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

  web_page_show_ended: function () {
    if (Module['onShowEnded']) Module['onShowEnded']();
  },

  // The output plays the ring the way a DMA engine does: a ScriptProcessor on the page's thread
  // takes blocks from it, and the played count follows the output's clock between the blocks.
  $webAudio: {},
  web_audio_open__deps: ['$webAudio'],
  web_audio_open: function (ring, ringSize, rate) {
    var context = Module['audioContext'];
    if (!context || context.state !== 'running' || context.sampleRate !== rate) return 0;
    var a = webAudio;
    a.context = context;
    a.ring = ring;
    a.mask = ringSize - 1;
    a.rate = rate;
    a.running = false;
    a.halted = false;
    a.consumed = 0;
    a.anchored = false;
    a.reported = 0;
    // About 92 ms a block: the page's thread also draws the frames, and must not starve it.
    a.node = context.createScriptProcessor(2048, 0, 1);
    a.node.onaudioprocess = function (e) {
      var out = e.outputBuffer.getChannelData(0);
      if (!a.running || a.halted) {
        out.fill(0);
        return;
      }
      a.anchorCount = a.consumed;
      a.anchorTime = e.playbackTime;
      a.anchored = true;
      for (var i = 0; i < out.length; ++i) {
        out[i] = (HEAPU8[a.ring + ((a.consumed + i) & a.mask)] - 128) / 128;
      }
      a.consumed += out.length;
    };
    a.node.connect(context.destination);
    return 1;
  },

  // The sample now heard: the last block's start, moved on by the output's time since.
  $webAudioEstimate__deps: ['$webAudio'],
  $webAudioEstimate: function () {
    var a = webAudio;
    if (!a.running || a.halted || !a.anchored) return a.reported;
    var now = a.context.currentTime;
    var stamp = a.context.getOutputTimestamp ? a.context.getOutputTimestamp() : null;
    if (stamp && stamp.performanceTime > 0) {
      now = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    }
    var count = Math.floor(a.anchorCount + (now - a.anchorTime) * a.rate);
    if (count > a.consumed) count = a.consumed;
    if (count > a.reported) a.reported = count;
    return a.reported;
  },

  web_audio_played__deps: ['$webAudioEstimate'],
  web_audio_played: function () {
    return webAudioEstimate();
  },

  web_audio_start__deps: ['$webAudio'],
  web_audio_start: function () {
    var a = webAudio;
    a.consumed = a.reported = 0;
    a.anchored = false;
    a.halted = false;
    a.running = true;
  },

  web_audio_halt__deps: ['$webAudio', '$webAudioEstimate'],
  web_audio_halt: function () {
    webAudioEstimate();
    webAudio.halted = true;
  },

  // Blocks handed over but not yet heard at the halt are handed over again from the ring.
  web_audio_resume__deps: ['$webAudio'],
  web_audio_resume: function () {
    var a = webAudio;
    a.consumed = a.reported;
    a.anchored = false;
    a.halted = false;
  },

  web_audio_stop__deps: ['$webAudio'],
  web_audio_stop: function () {
    webAudio.running = false;
  },

  web_audio_close__deps: ['$webAudio'],
  web_audio_close: function () {
    var a = webAudio;
    a.running = false;
    if (a.node) a.node.disconnect();
    a.node = null;
  },
});
