// The run and its picture: the WebAssembly core running the demo, its pacing, and the
// canvas it is drawn on. The page sends it what the person asks for and hears back
// only when the run changes state, so it can live in a worker of its own, off the
// page's thread (linetrailEngine.startWorker), or on the page's thread where no
// worker can hold the canvas. Both take the same messages:
//   { type: 'size', width, height }     the canvas's size in device pixels
//   { type: 'phosphor', phosphor }      the phosphor, as its place in the core's table
//   { type: 'run', run, high, low, speed, finalOnly }   a new run, numbered by the page
//   { type: 'speed', speed }, { type: 'pause' }, { type: 'resume' }, { type: 'stop' }
//   { type: 'ask', id, what, args }     a question, answered by { type: 'answer', id, value }
// and send back { type: 'state', run, state, steps, status, turns } when a run pauses
// or ends (turns: how many pauses and resumes it had heard),
// { type: 'steps', run, steps } when asked, and { type: 'drawn', at } (milliseconds on
// the Unix clock) when the first segment is on the canvas.
// Everything it needs is inside the one function, whose text becomes the worker.
'use strict';

// Runs the core `core` (ready) on `canvas` (a canvas or an OffscreenCanvas), sending
// messages with send(message, transfer); returns the function that takes the page's.
function linetrailEngine(core, canvas, send) {
  const WIDTH = 720;
  const HEIGHT = 348;
  // Desynchronized: the browser shows what is put on the canvas without copying the
  // whole canvas into every frame, so a small change costs little however large the
  // canvas is.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  let phosphor = 0;
  let paintedVersion = -1;
  let paintedWidth = 0;
  let paintedHeight = 0;
  let paintedPhosphor = -1;
  let running = null;  // the promise of the run in progress
  let runsWanted = 0;
  let runNumber = 0;   // the page's number of the run on the screen
  let finalOnly = false;
  let pauseTurns = 0;  // how many Pauses and Resumes have come
  let firstSegmentSaid = false;
  let paintStats = { count: 0, max: 0, total: 0 };

  const state = () => core.UTF8ToString(core._linetrail_web_state());
  const steps = () => core._linetrail_web_steps();

  // A canvas off the screen, for pictures that are not shown.
  function scratchCanvas(width, height) {
    if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(width, height);
    const scratch = document.createElement('canvas');
    scratch.width = width;
    scratch.height = height;
    return scratch;
  }

  // ---- Drawing ----------------------------------------------------------------------

  // The picture's pixels as ImageData, made again only when the core's memory or the
  // picture moves (a new size, grown memory), not for every paint.
  let pictureData = null;
  function pictureImage(width, height) {
    const buffer = core.HEAPU8.buffer;
    const pointer = core._linetrail_web_update_pixels();
    if (!pictureData || pictureData.buffer !== buffer || pictureData.pointer !== pointer ||
        pictureData.image.width !== width || pictureData.image.height !== height) {
      const pixels = new Uint8ClampedArray(buffer, pointer, width * height * 4);
      pictureData = { buffer, pointer, image: new ImageData(pixels, width, height) };
    }
    return pictureData.image;
  }

  // Brings the canvas up to the screen through the core's picture scaler: the core
  // hands back only the rectangles of the picture that changed since it last drew (all
  // of it after a new size or phosphor), which go over what the canvas holds.
  function paint() {
    const started = performance.now();
    const width = canvas.width;
    const height = canvas.height;
    const count = core._linetrail_web_update(width, height, phosphor);
    if (count > 0) {
      const picture = pictureImage(width, height);
      const rects = new Int32Array(core.HEAPU8.buffer, core._linetrail_web_update_rects(), count * 4);
      for (let i = 0; i < count * 4; i += 4) {
        context.putImageData(picture, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
      }
    }
    paintedVersion = core._linetrail_web_screen_version();
    paintedWidth = width;
    paintedHeight = height;
    paintedPhosphor = phosphor;
    if (!firstSegmentSaid && steps() > 0) {
      firstSegmentSaid = true;
      send({ type: 'drawn', at: performance.timeOrigin + performance.now() });
    }
    const took = performance.now() - started;
    paintStats.count++;
    paintStats.max = Math.max(paintStats.max, took);
    paintStats.total += took;
  }

  function paintIfChanged() {
    if (core._linetrail_web_screen_version() !== paintedVersion || paintedWidth !== canvas.width ||
        paintedHeight !== canvas.height || paintedPhosphor !== phosphor) {
      paint();
    }
  }

  // ---- Runs -------------------------------------------------------------------------

  function sayState(status) {
    send({ type: 'state', run: runNumber, state: state(), steps: steps(), status, turns: pauseTurns });
  }

  function stopRunning() {
    core._linetrail_web_stop();
    core._linetrail_web_resume();
  }

  // Starts the page's run `message.run` once the one going on (if any) has stopped; a
  // later run asked for meanwhile starts instead.
  async function run(message) {
    const mine = ++runsWanted;
    if (running) {
      stopRunning();
      await running.catch(() => {});
    }
    if (mine !== runsWanted) return;
    runNumber = message.run;
    finalOnly = message.finalOnly;
    const started = core.ccall('linetrail_web_run', 'number', ['number', 'number', 'number'],
                               [message.high, message.low, message.speed], { async: true });
    running = started;
    const status = await started;
    if (running === started) running = null;
    paint();  // the final (or stopped) screen stays
    if (mine === runsWanted) sayState(status);
  }

  // The run gives the thread a turn: show what it drew (a run that shows only its
  // final screen shows nothing until it ends).
  core.linetrailPresent = () => {
    if (!finalOnly) paintIfChanged();
  };
  // The run has reached its pause: show the screen it paused on.
  core.linetrailWaiting = () => {
    paint();
    sayState(null);
  };

  // ---- Questions --------------------------------------------------------------------

  // The machine's screen as 0/1 characters, row by row.
  function screenBits() {
    const bytes = core.HEAPU8;
    const screen = core._linetrail_web_screen();
    let bits = '';
    for (let i = 0; i < WIDTH * HEIGHT / 8; i++) bits += bytes[screen + i].toString(2).padStart(8, '0');
    return bits;
  }

  // The screen, 720 x 348 as the machine has it, in the phosphor at that place, as a
  // PNG; with the state and steps it shows.
  async function png(place) {
    const pointer = core._linetrail_web_render(WIDTH, HEIGHT, place);
    const data = new Uint8ClampedArray(core.HEAPU8.buffer, pointer, WIDTH * HEIGHT * 4).slice();
    const shown = { state: state(), steps: steps() };
    const copy = scratchCanvas(WIDTH, HEIGHT);
    copy.getContext('2d').putImageData(new ImageData(data, WIDTH, HEIGHT), 0, 0);
    const blob = copy.convertToBlob ? await copy.convertToBlob({ type: 'image/png' })
                                    : await new Promise((done) => copy.toBlob(done, 'image/png'));
    return { ...shown, blob };
  }

  // Medians over `times` pictures of width x height: the core's part and the canvas's,
  // in milliseconds (for the page's benchmark; the canvas is put back as it was).
  function pictureCost(width, height, times) {
    const scratchContext = scratchCanvas(width, height).getContext('2d', { alpha: false });
    const cores = [];
    const puts = [];
    for (let i = 0; i < times; i++) {
      const start = performance.now();
      const pointer = core._linetrail_web_render(width, height, phosphor);
      const data = new Uint8ClampedArray(core.HEAPU8.buffer, pointer, width * height * 4);
      const middle = performance.now();
      scratchContext.putImageData(new ImageData(data, width, height), 0, 0);
      cores.push(middle - start);
      puts.push(performance.now() - middle);
    }
    paint();
    const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    return [median(cores), median(puts)];
  }

  const questions = {
    trace: () => core.UTF8ToString(core._linetrail_web_trace()),
    traceDigest: () => core.UTF8ToString(core._linetrail_web_trace_digest()),
    screenBits,
    // The canvas as drawn: its size and its RGBA pixels.
    pixels: () => {
      const { width, height } = canvas;
      return { width, height, rgba: context.getImageData(0, 0, width, height).data };
    },
    png,
    // The paints since the last reset: how many, the longest and the total, in ms.
    paintTimes: (reset) => {
      const stats = paintStats;
      if (reset) paintStats = { count: 0, max: 0, total: 0 };
      return stats;
    },
    pictureCost,
  };

  async function answer({ id, what, args }) {
    const value = await questions[what](...(args || []));
    const transfer = value && value.rgba ? [value.rgba.buffer] : [];
    send({ type: 'answer', id, value }, transfer);
  }

  // ---- The page's messages ----------------------------------------------------------

  return (message) => {
    switch (message.type) {
      case 'size':
        if (canvas.width !== message.width || canvas.height !== message.height) {
          canvas.width = message.width;
          canvas.height = message.height;
          paint();  // at once, so the resized canvas is never shown blank
        }
        break;
      case 'phosphor':
        phosphor = message.phosphor;
        paint();
        break;
      case 'run':
        run(message);
        break;
      case 'speed':
        core._linetrail_web_set_speed(message.speed);
        break;
      case 'pause':
        pauseTurns++;
        core._linetrail_web_pause();
        break;
      case 'resume':
        pauseTurns++;
        core._linetrail_web_resume();
        break;
      case 'stop':
        if (state() === 'running' || state() === 'paused') stopRunning();
        break;
      case 'steps':
        send({ type: 'steps', run: runNumber, steps: steps() });
        break;
      case 'ask':
        answer(message);
        break;
      default:
        break;
    }
  };
}

// The core from its module factory (linetrailCore()) and its compiled WebAssembly:
// instantiated, never compiled again, so the page compiles the wasm once for itself
// and its worker. Resolves to the ready core; rejects if it cannot be made.
function linetrailInstantiate(factory, module) {
  return new Promise((resolve, reject) => {
    factory({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module), reject);
        return {};  // the exports come to receive()
      },
    }).then(resolve, reject);
  });
}

// The worker's side: the first message brings the canvas and the core's compiled
// module (or, from a browser that cannot post one, its bytes, compiled here); the
// core is made here, and messages that come before it is ready wait for it.
function linetrailWorker(factory) {
  let receive = null;
  const early = [];
  self.onmessage = (event) => {
    const message = event.data;
    if (message.type !== 'start') {
      if (receive) receive(message);
      else early.push(message);
      return;
    }
    const module = message.module || WebAssembly.compile(message.bytes);
    Promise.resolve(module).then((compiled) => linetrailInstantiate(factory, compiled)).then((core) => {
      receive = linetrailEngine(core, message.canvas, (reply, transfer) => self.postMessage(reply, transfer || []));
      self.postMessage({ type: 'ready', core: message.module ? 'module' : 'bytes' });
      for (const waiting of early.splice(0)) receive(waiting);
    }, (error) => self.postMessage({ type: 'failed', error: String(error) }));
  };
}

// A worker running the engine on `canvas`'s picture, or null where the browser has
// no worker that can draw it. The worker is made from the text of the core's
// JavaScript and of the engine, as a Blob: a page opened from a file may not start a
// worker from a file, but may from a Blob it made itself. It starts at once, and is
// handed the canvas and the core's module once `compiled` (a promise of the module and
// its bytes) has them, so its start overlaps the compile.
linetrailEngine.startWorker = (canvas, coreSource, compiled) => {
  if (typeof Worker !== 'function' || typeof OffscreenCanvas !== 'function' || typeof Blob !== 'function' ||
      typeof canvas.transferControlToOffscreen !== 'function' || typeof coreSource !== 'function') {
    return null;
  }
  const source = `'use strict';\n${coreSource}\n${linetrailInstantiate}\n${linetrailEngine}\n` +
                 `(${linetrailWorker})(${coreSource.name}());\n`;
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  let worker;
  try {
    worker = new Worker(url);
  } catch {
    URL.revokeObjectURL(url);
    return null;
  }
  const offscreen = canvas.transferControlToOffscreen();
  worker.addEventListener('message', (event) => {
    if (event.data.type === 'ready' || event.data.type === 'failed') URL.revokeObjectURL(url);
  });
  compiled.then(({ module, bytes }) => {
    try {
      worker.postMessage({ type: 'start', canvas: offscreen, module }, [offscreen]);
    } catch {
      // A browser that cannot post a compiled module posts its bytes instead.
      worker.postMessage({ type: 'start', canvas: offscreen, bytes }, [offscreen]);
    }
  }, () => {});  // a wasm that does not compile leaves the page without a core as well
  return worker;
};
