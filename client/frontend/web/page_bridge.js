// The page's side of the browser front-end (page_bridge.h says what each call does): the canvas's
// 2D context, its pointer and keyboard events, the hidden text field that brings up a phone's
// keyboard, and Web Audio. It knows nothing of the game: it draws rectangles, pictures and text,
// passes events on and plays clips by name.
mergeInto(LibraryManager.library, {
  $WickspinPage: {
    canvas: null,
    context: null,
    pictures: {},
    tinted: {},
    field: null,
    audio: null,
    clips: {},
    channels: [null, null],
    wanted: [null, null],
    unpack: function (colour) {
      colour = colour >>> 0;
      return {r: colour >>> 24, g: (colour >>> 16) & 255, b: (colour >>> 8) & 255, a: (colour & 255) / 255};
    },
    style: function (colour) {
      var c = WickspinPage.unpack(colour);
      return 'rgba(' + c.r + ',' + c.g + ',' + c.b + ',' + c.a + ')';
    },
    ensure: function () {
      if (WickspinPage.context) return;
      WickspinPage.canvas = document.getElementById('canvas');
      WickspinPage.context = WickspinPage.canvas.getContext('2d', {alpha: false});
    },
    // The canvas's backing store follows its laid-out size in device pixels.
    fit: function () {
      WickspinPage.ensure();
      var canvas = WickspinPage.canvas;
      var ratio = window.devicePixelRatio || 1;
      var width = Math.max(1, Math.round(canvas.clientWidth * ratio));
      var height = Math.max(1, Math.round(canvas.clientHeight * ratio));
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
    },
    turned: function (cx, cy, degrees) {
      var context = WickspinPage.context;
      context.translate(cx, cy);
      // Counter-clockwise on screen; the canvas turns clockwise for a positive angle.
      if (degrees) context.rotate(-degrees * Math.PI / 180);
    },
    // A copy of a picture multiplied by a colour, kept by picture and colour.
    tint: function (id, colour) {
      var key = id + ':' + colour;
      var found = WickspinPage.tinted[key];
      if (found) return found;
      var picture = WickspinPage.pictures[id];
      var copy = document.createElement('canvas');
      copy.width = picture.width;
      copy.height = picture.height;
      var context = copy.getContext('2d');
      context.drawImage(picture, 0, 0);
      context.globalCompositeOperation = 'multiply';
      var c = WickspinPage.unpack(colour);
      context.fillStyle = 'rgb(' + c.r + ',' + c.g + ',' + c.b + ')';
      context.fillRect(0, 0, copy.width, copy.height);
      context.globalCompositeOperation = 'destination-in';
      context.drawImage(picture, 0, 0);
      WickspinPage.tinted[key] = copy;
      return copy;
    },
    // Lines of `text` no wider than `width` (words kept whole unless one alone is wider).
    wrap: function (context, text, width) {
      var lines = [];
      text.split('\n').forEach(function (paragraph) {
        var line = '';
        paragraph.split(' ').forEach(function (word) {
          var candidate = line ? line + ' ' + word : word;
          if (line && context.measureText(candidate).width > width) {
            lines.push(line);
            line = word;
          } else {
            line = candidate;
          }
        });
        lines.push(line);
      });
      return lines;
    },
    // A line's height, in sizes; the game's layout measures with the same.
    lineStep: 1.17,
    measurer: null,
    unlockAudio: function () {
      if (!WickspinPage.audio) {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        WickspinPage.audio = new Context();
      }
      if (WickspinPage.audio.state === 'suspended') WickspinPage.audio.resume();
      // Music asked for before the first tap starts now.
      var music = WickspinPage.wanted[0];
      if (music && !WickspinPage.channels[0]) WickspinPage.start(0, music.clip, music.loop);
    },
    clip: function (name) {
      if (!WickspinPage.clips[name]) {
        WickspinPage.clips[name] = fetch('audio/' + name + '.wav')
          .then(function (answer) {
            if (!answer.ok) throw new Error('HTTP ' + answer.status);
            return answer.arrayBuffer();
          })
          .then(function (bytes) { return WickspinPage.audio.decodeAudioData(bytes); })
          .catch(function (error) {
            console.error('sound clip ' + name + ' cannot be played: ' + error);
            return null;
          });
      }
      return WickspinPage.clips[name];
    },
    start: function (channel, name, loop) {
      var wanted = {clip: name, loop: loop};
      WickspinPage.wanted[channel] = wanted;
      WickspinPage.stopChannel(channel);
      if (!WickspinPage.audio || WickspinPage.audio.state !== 'running') return;
      WickspinPage.clip(name).then(function (buffer) {
        // Only if nothing replaced it while it loaded.
        if (!buffer || WickspinPage.wanted[channel] !== wanted) return;
        var source = WickspinPage.audio.createBufferSource();
        source.buffer = buffer;
        source.loop = !!loop;
        source.connect(WickspinPage.audio.destination);
        source.onended = function () {
          if (WickspinPage.channels[channel] === source) WickspinPage.channels[channel] = null;
        };
        WickspinPage.channels[channel] = source;
        source.start();
      });
    },
    stopChannel: function (channel) {
      var playing = WickspinPage.channels[channel];
      WickspinPage.channels[channel] = null;
      if (playing) {
        try { playing.stop(); } catch (ignored) {}
      }
    },
  },

  wickspin_canvas_width__deps: ['$WickspinPage'],
  wickspin_canvas_width: function () {
    WickspinPage.fit();
    return WickspinPage.canvas.width;
  },
  wickspin_canvas_height__deps: ['$WickspinPage'],
  wickspin_canvas_height: function () {
    WickspinPage.fit();
    return WickspinPage.canvas.height;
  },

  wickspin_frame_begin__deps: ['$WickspinPage'],
  wickspin_frame_begin: function (bars, background, x, y, width, height) {
    WickspinPage.ensure();
    var context = WickspinPage.context;
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.fillStyle = WickspinPage.style(bars);
    context.fillRect(0, 0, WickspinPage.canvas.width, WickspinPage.canvas.height);
    context.save();
    context.beginPath();
    context.rect(x, y, width, height);
    context.clip();
    context.fillStyle = WickspinPage.style(background);
    context.fillRect(x, y, width, height);
  },
  wickspin_frame_end__deps: ['$WickspinPage'],
  wickspin_frame_end: function () { WickspinPage.context.restore(); },

  wickspin_fill_rect__deps: ['$WickspinPage'],
  wickspin_fill_rect: function (cx, cy, width, height, degrees, colour, radius) {
    var context = WickspinPage.context;
    context.save();
    WickspinPage.turned(cx, cy, degrees);
    context.fillStyle = WickspinPage.style(colour);
    var r = Math.max(0, Math.min(radius, width / 2, height / 2));
    context.beginPath();
    if (r > 0) {
      var x = -width / 2, y = -height / 2;
      context.moveTo(x + r, y);
      context.arcTo(x + width, y, x + width, y + height, r);
      context.arcTo(x + width, y + height, x, y + height, r);
      context.arcTo(x, y + height, x, y, r);
      context.arcTo(x, y, x + width, y, r);
      context.closePath();
    } else {
      context.rect(-width / 2, -height / 2, width, height);
    }
    context.fill();
    context.restore();
  },

  wickspin_add_picture__deps: ['$WickspinPage'],
  wickspin_add_picture: function (id, rgba, width, height) {
    var picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    var pixels = new ImageData(new Uint8ClampedArray(HEAPU8.subarray(rgba, rgba + width * height * 4)), width, height);
    picture.getContext('2d').putImageData(pixels, 0, 0);
    WickspinPage.pictures[id] = picture;
  },

  wickspin_draw_picture__deps: ['$WickspinPage'],
  wickspin_draw_picture: function (id, cx, cy, width, height, degrees, colour) {
    var picture = WickspinPage.pictures[id];
    if (!picture) return;
    var c = WickspinPage.unpack(colour);
    var context = WickspinPage.context;
    context.save();
    WickspinPage.turned(cx, cy, degrees);
    context.globalAlpha = c.a;
    var white = c.r === 255 && c.g === 255 && c.b === 255;
    context.drawImage(white ? picture : WickspinPage.tint(id, (colour | 255) >>> 0), -width / 2, -height / 2, width, height);
    context.restore();
  },

  wickspin_draw_text__deps: ['$WickspinPage'],
  wickspin_draw_text: function (utf8, length, cx, cy, width, height, degrees, size, bold, align, colour) {
    var text = UTF8ToString(utf8, length);
    var context = WickspinPage.context;
    context.save();
    WickspinPage.turned(cx, cy, degrees);
    context.font = (bold ? 'bold ' : '') + size + 'px "DejaVu Sans", sans-serif';
    context.fillStyle = WickspinPage.style(colour);
    context.textBaseline = 'middle';
    context.textAlign = align === 0 ? 'left' : align === 2 ? 'right' : 'center';
    var x = align === 0 ? -width / 2 : align === 2 ? width / 2 : 0;
    var lines = WickspinPage.wrap(context, text, Math.max(1, width));
    var step = size * WickspinPage.lineStep;
    var top = -(lines.length - 1) * step / 2;
    for (var i = 0; i < lines.length; ++i) context.fillText(lines[i], x, top + i * step);
    context.restore();
  },

  wickspin_text_width__deps: ['$WickspinPage'],
  wickspin_text_width: function (utf8, length, size, bold) {
    if (!WickspinPage.measurer) WickspinPage.measurer = document.createElement('canvas').getContext('2d');
    var context = WickspinPage.measurer;
    context.font = (bold ? 'bold ' : '') + size + 'px "DejaVu Sans", sans-serif';
    return context.measureText(UTF8ToString(utf8, length)).width;
  },

  wickspin_input_attach__deps: ['$WickspinPage'],
  wickspin_input_attach: function () {
    WickspinPage.ensure();
    var canvas = WickspinPage.canvas;
    var field = document.getElementById('text-field');
    WickspinPage.field = field;
    var ratio = function () { return window.devicePixelRatio || 1; };
    var at = function (event) {
      var box = canvas.getBoundingClientRect();
      return {x: (event.clientX - box.left) * ratio(), y: (event.clientY - box.top) * ratio()};
    };
    // One finger (or the main mouse button) is one click; a second finger is not a second press.
    var pointer = null;
    canvas.addEventListener('pointerdown', function (event) {
      WickspinPage.unlockAudio();
      if (pointer !== null || (event.pointerType === 'mouse' && event.button !== 0)) return;
      pointer = event.pointerId;
      var p = at(event);
      Module['_wickspin_input_pointer'](0, p.x, p.y);
      event.preventDefault();
    });
    var release = function (event) {
      if (event.pointerId !== pointer) return;
      pointer = null;
      var p = at(event);
      var onField = Module['_wickspin_input_pointer'](1, p.x, p.y);
      if (onField) {
        field.focus({preventScroll: true});
      } else if (document.activeElement === field) {
        field.blur();
      }
      event.preventDefault();
    };
    canvas.addEventListener('pointerup', release);
    // A mouse over the canvas moves the hover; a finger only presses.
    canvas.addEventListener('pointermove', function (event) {
      if (event.pointerType !== 'mouse') return;
      var p = at(event);
      Module['_wickspin_input_pointer'](2, p.x, p.y);
    });
    // The wheel scrolls the list under it, a row a notch.
    canvas.addEventListener('wheel', function (event) {
      if (!event.deltaY) return;
      var p = at(event);
      Module['_wickspin_input_scroll'](p.x, p.y, event.deltaY > 0 ? 1 : -1);
      event.preventDefault();
    }, {passive: false});
    canvas.addEventListener('pointercancel', function (event) { if (event.pointerId === pointer) pointer = null; });
    canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });
    var keys = {' ': 1, 'Enter': 2, 'Escape': 3, 'Backspace': 4, 'Tab': 5};
    window.addEventListener('keydown', function (event) {
      WickspinPage.unlockAudio();
      var key = keys[event.key];
      if (!key) return;
      var typing = document.activeElement === field;
      // In the text field, a space and Backspace are typing; only held Backspace repeats.
      if (typing && (key === 1 || key === 4)) return;
      if (event.repeat && key !== 4) return;
      Module['_wickspin_input_key'](key);
      event.preventDefault();
    });
    // Typing reaches the game as text and edits, never the field itself, which holds one space so
    // a phone's keyboard has something to delete.
    field.value = ' ';
    field.addEventListener('beforeinput', function (event) {
      event.preventDefault();
      if (event.inputType === 'insertText' || event.inputType === 'insertReplacementText') {
        if (event.data) {
          var bytes = lengthBytesUTF8(event.data) + 1;
          var text = _malloc(bytes);
          stringToUTF8(event.data, text, bytes);
          Module['_wickspin_input_text'](text);
          _free(text);
        }
      } else if (event.inputType === 'deleteContentBackward') {
        Module['_wickspin_input_key'](4);
      } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
        Module['_wickspin_input_key'](2);
      }
    });
  },

  wickspin_text_field_focus__deps: ['$WickspinPage'],
  wickspin_text_field_focus: function (focused) {
    var field = WickspinPage.field;
    if (!field) return;
    if (focused) {
      field.focus({preventScroll: true});
    } else if (document.activeElement === field) {
      field.blur();
    }
  },

  wickspin_audio_play__deps: ['$WickspinPage'],
  wickspin_audio_play: function (channel, clip, loop) { WickspinPage.start(channel, UTF8ToString(clip), loop); },
  wickspin_audio_stop__deps: ['$WickspinPage'],
  wickspin_audio_stop: function (channel) {
    WickspinPage.wanted[channel] = null;
    WickspinPage.stopChannel(channel);
  },
});
