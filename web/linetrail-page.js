// The page around the demo: lays out the canvas on the canvas's own device pixels,
// and wires up the controls, the keys and the address. The run and its picture are
// the engine's (linetrail-engine.js): in a worker of their own where the browser lets
// a worker draw on the canvas, so a step costs this thread nothing, else on this
// thread. The page tells the engine what the person asks for and hears back only when
// the run pauses or ends; it asks for no frames and sets no timers of its own, so a
// finished or paused run costs nothing. It compiles the core's wasm once, for both
// threads, and its own instance of the core fits the picture and names the choices.
// A classic script rather than an ES module, so the page also works opened from a
// file URL.
'use strict';

(() => {
  const STEPS_IN_A_RUN = 2250;
  const MAX_CLOCK = 18446744073709551615n;
  const MAX_SPEED = 1000000;
  const DEFAULT_SPEED = '50';

  let canvas = document.getElementById('screen');
  const area = document.getElementById('screen-area');
  const form = document.getElementById('controls');
  const clockField = document.getElementById('clock');
  const speedField = document.getElementById('speed');
  const phosphorField = document.getElementById('phosphor');
  const aspectField = document.getElementById('aspect');
  const restartButton = document.getElementById('restart');
  const pauseButton = document.getElementById('pause');
  const stopButton = document.getElementById('stop');
  const finalButton = document.getElementById('final');
  const fullscreenButton = document.getElementById('fullscreen');
  const leaveFullscreenButton = document.getElementById('leave-fullscreen');
  const saveButton = document.getElementById('save');
  const statusLine = document.getElementById('status');
  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

  let core = null;         // the page's own: fitting, names, colours (and the run, with no worker)
  let runsStarted = 0;
  let exitStatus = null;
  let firstSegmentMs = null;
  let run = null;          // the run on the screen: { clock (BigInt), fromBrowser, finalOnly }
  let addressNote = '';    // what was wrong with the address, said with the status
  // The run as the engine last said, numbered as the page started it: its state and
  // steps. Pause and Resume take effect at the engine's next turn, so the page takes
  // them as done at once; a pause the engine reports is believed only once it has
  // heard every Pause and Resume pressed (pauseTurns), and an end always.
  let shown = { run: 0, state: 'idle', steps: 0 };
  let pauseTurns = 0;
  let stepsAsked = false;
  let canvasWidth = 0;     // the canvas's size in device pixels, as given to the engine
  let canvasHeight = 0;

  // ---- Values, by the native host's rules -------------------------------------------

  // The clock field: empty for the browser's clock, else digits only, 0..2^64 - 1,
  // exact (BigInt, never through a double). The wording is the native host's.
  function parseClock(text) {
    if (text === '') return { clock: null };
    if (/^[0-9]+$/.test(text) && BigInt(text) <= MAX_CLOCK) return { clock: BigInt(text) };
    return { error: `'${text}' is not a whole number of seconds 0..${MAX_CLOCK}` };
  }

  function parseSeed(text) {
    if (/^[0-9]+$/.test(text) && BigInt(text) <= 36n) return { clock: BigInt(text) };
    return { error: `'${text}' is not a seed 0..36` };
  }

  // "a, b or c", as the native host lists choices.
  function listed(values) {
    return values.length < 2 ? values.join('') : `${values.slice(0, -1).join(', ')} or ${values[values.length - 1]}`;
  }

  function speedValue() {
    return speedField.value === 'max' ? 0 : Number(speedField.value);
  }

  function speedText() {
    return speedField.value === 'max' ? 'at max speed' : `at ${speedField.value} steps a second`;
  }

  // The phosphors and pixel shapes by name, as the core's tables (the command line's)
  // list them once it has loaded; the core takes each as its place in the list.
  let phosphorNames = [];
  let aspectNames = [];
  let phosphor = 0;
  let aspect = 0;
  function coreNames(nameAt) {
    const names = [];
    for (let pointer; (pointer = nameAt(names.length)) !== 0;) names.push(core.UTF8ToString(pointer));
    return names;
  }

  function readChoices() {
    phosphor = Math.max(0, phosphorNames.indexOf(phosphorField.value));
    aspect = Math.max(0, aspectNames.indexOf(aspectField.value));
  }

  function coreState() {
    return core ? shown.state : 'loading';
  }

  // ---- Status line ------------------------------------------------------------------

  let announced = '';  // the status without the address's note
  function announce(text) {
    announced = text;
    if (addressNote) text = `${addressNote} ${text}`;
    if (statusLine.textContent !== text) statusLine.textContent = text;
  }

  // The note on a bad address stays in the status until the person does something
  // on the page (a key, a tap or click, a change of a control).
  function dropAddressNote() {
    for (const type of ['keydown', 'pointerdown', 'input', 'change']) {
      document.removeEventListener(type, dropAddressNote, true);
    }
    if (!addressNote) return;
    addressNote = '';
    announce(announced);
  }

  function runName(r) {
    const seed = r.clock % 37n;
    return r.fromBrowser ? `the browser's clock, ${r.clock} (seed ${seed})` : `clock ${r.clock} (seed ${seed})`;
  }

  // The steps the engine last said; while the run goes, asking also asks the engine
  // for its count, which comes back at its next turn.
  function steps() {
    if (shown.state === 'running' && engine && !stepsAsked) {
      stepsAsked = true;
      engine.post({ type: 'steps' });
    }
    return shown.steps;
  }

  // What the screen shows now, as a sentence.
  function describeState() {
    switch (coreState()) {
      case 'running':
        return run.finalOnly ? `Working out the final screen of ${runName(run)}…`
                             : `Running ${runName(run)} ${speedText()}.`;
      case 'paused':
        return `Paused at step ${steps()} of ${STEPS_IN_A_RUN}: ${runName(run)}. Space or Resume goes on.`;
      case 'stopped':
        return `Stopped at step ${steps()} of ${STEPS_IN_A_RUN}: ${runName(run)}.`;
      case 'exited':
        return `Finished ${runName(run)}: ${steps()} steps, exit status ${exitStatus}.`;
      default:
        return reducedMotion.matches
          ? 'Not started, as your system asks for reduced motion: Start runs the animation, ' +
            'Show final screen shows how it ends.'
          : 'Not started.';
    }
  }

  // What a refused clock leaves as it was.
  function unchangedNote() {
    switch (coreState()) {
      case 'running': return 'The run goes on.';
      case 'paused': return 'The run stays paused.';
      case 'exited': return 'The finished run stays on the screen.';
      case 'stopped': return 'The stopped run stays on the screen.';
      default: return 'Nothing was started.';
    }
  }

  function updateControls() {
    const state = coreState();
    const active = state === 'running' || state === 'paused';
    pauseButton.disabled = !active || (run && run.finalOnly);
    pauseButton.textContent = state === 'paused' ? 'Resume' : 'Pause';
    stopButton.disabled = !active;
    saveButton.disabled = run === null;
    restartButton.textContent = runsStarted === 0 ? 'Start' : 'Restart';
    leaveFullscreenButton.hidden = !document.fullscreenElement;
  }

  function refresh() {
    updateControls();
    announce(describeState());
  }

  // ---- The engine ----------------------------------------------------------------

  // The core's wasm from its base64 text, compiled (off this thread): resolves to
  // { module, bytes }.
  function compileCore(base64) {
    let bytes;
    if (typeof Uint8Array.fromBase64 === 'function') {
      bytes = Uint8Array.fromBase64(base64);
    } else {
      const text = atob(base64);
      bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    }
    return WebAssembly.compile(bytes).then((module) => ({ module, bytes }));
  }

  // The engine in a worker where the browser has one that can draw on the canvas,
  // else on this thread with the page's core once it has loaded; either way
  // engine.post(message) reaches it, and what it says comes to heard().
  let engine = null;
  let drawsFrom = null;   // 'worker' or 'page'
  let workerCore = null;  // how the worker's core came: 'module' (compiled here) or 'bytes'
  const questions = new Map();
  let nextQuestion = 1;

  // The engine on this thread: messages either way are delivered as microtasks, so
  // neither side is ever called back in the middle of its own work.
  function engineHere() {
    let receive = null;
    const early = [];
    drawsFrom = 'page';
    return {
      post: (message) => {
        if (receive) queueMicrotask(() => receive(message));
        else early.push(message);
      },
      attach(ready) {
        receive = linetrailEngine(ready, canvas, (message) => queueMicrotask(() => heard(message)));
        for (const message of early.splice(0)) queueMicrotask(() => receive(message));
      },
    };
  }

  // The engine in a worker, or null. Until the worker says it is ready, what is sent
  // is kept: a worker that cannot start hands it all to the engine on this thread,
  // on a new canvas (the old one's picture belongs to the worker).
  function engineInWorker(compiled) {
    const worker = linetrailEngine.startWorker(canvas, window.linetrailCore, compiled);
    if (!worker) return null;
    let sent = [];
    const fallBack = () => {
      if (sent === null) return;
      worker.terminate();
      const fresh = canvas.cloneNode(false);
      canvas.replaceWith(fresh);
      observer.unobserve(canvas);
      canvas = fresh;
      observeCanvas();
      engine = engineHere();
      for (const message of sent) engine.post(message);
      sent = null;
      if (core) engine.attach(core);
    };
    worker.addEventListener('message', (event) => {
      const message = event.data;
      if (message.type === 'ready') {
        sent = null;
        workerCore = message.core;
      } else if (message.type === 'failed') fallBack();
      else heard(message);
    });
    worker.addEventListener('error', fallBack);
    drawsFrom = 'worker';
    return {
      post: (message) => {
        if (sent) sent.push(message);
        worker.postMessage(message);
      },
      attach() {},
    };
  }

  // What the engine says.
  function heard(message) {
    switch (message.type) {
      case 'state':
        if (message.run !== shown.run) return;  // a run since replaced
        if (message.state === 'paused' && message.turns !== pauseTurns) return;  // a Resume is on its way
        shown = { run: message.run, state: message.state, steps: message.steps };
        if (message.state === 'exited') exitStatus = message.status;
        refresh();
        break;
      case 'steps':
        stepsAsked = false;
        if (message.run === shown.run && shown.state === 'running') shown.steps = message.steps;
        break;
      case 'answer':
        questions.get(message.id)(message.value);
        questions.delete(message.id);
        break;
      case 'drawn':
        firstSegmentMs = message.at - performance.timeOrigin;
        break;
      default:
        break;
    }
  }

  // Asks the engine `what` (see its questions); resolves to its answer.
  function ask(what, ...args) {
    const id = nextQuestion++;
    return new Promise((resolve) => {
      questions.set(id, resolve);
      engine.post({ type: 'ask', id, what, args });
    });
  }

  // The canvas: the largest of the picture's shape in its area, centred, with its
  // edges on whole device pixels, so the browser has no part pixel to blend. The core
  // fits it, by the rule every display uses; until the core has loaded there is
  // nothing to show.
  // The page's layouts, as classes of the root element: stacked (none), the controls
  // beside the picture, and that without the heading.
  const LAYOUTS = [[], ['beside'], ['beside', 'compact']];

  function setLayout(classes) {
    const root = document.documentElement;
    for (const name of ['beside', 'compact']) root.classList.toggle(name, classes.includes(name));
  }

  // The layout whose picture is largest here (the first of equals): each one's picture
  // only grows with the window, so the largest of them does too.
  function chooseLayout() {
    let best = LAYOUTS[0];
    let bestWidth = -1;
    for (const classes of LAYOUTS) {
      setLayout(classes);
      const room = area.getBoundingClientRect();
      const width = core._linetrail_web_fit_width(Math.max(1, Math.floor(room.width)), Math.max(1, Math.floor(room.height)), aspect);
      if (width > bestWidth) {
        best = classes;
        bestWidth = width;
      }
    }
    setLayout(best);
  }

  function layout() {
    if (!core) return;
    if (!document.fullscreenElement) chooseLayout();
    const scale = window.devicePixelRatio || 1;
    const room = area.getBoundingClientRect();
    const left = Math.ceil(room.left * scale);
    const top = Math.ceil(room.top * scale);
    const roomWidth = Math.max(1, Math.floor(room.right * scale) - left);
    const roomHeight = Math.max(1, Math.floor(room.bottom * scale) - top);
    const fit = (w, h) => [...new Int32Array(core.HEAPU8.buffer, core._linetrail_web_fit(w, h, aspect), 4)];
    let [x, y, width, height] = fit(roomWidth, roomHeight);
    // In fullscreen the button that leaves it stays in the black beside the picture;
    // where there is none beside it, the picture moves down below the button.
    if (!leaveFullscreenButton.hidden) {
      const button = leaveFullscreenButton.getBoundingClientRect();
      const below = Math.ceil((button.bottom - room.top) * scale) + Math.ceil(8 * scale);
      const buttonLeft = Math.floor((button.left - room.left) * scale);
      if (x + width > buttonLeft && y < below) {
        [x, y, width, height] = fit(roomWidth, Math.max(1, roomHeight - below));
        y += below;
      }
    }
    // Layout keeps lengths in 64ths of a CSS pixel, so a box lands on whole device
    // pixels only where its edges, in CSS pixels, are such 64ths exactly: every step-th
    // device pixel (5th at 125 %, 7th at 175 %). Elsewhere the browser blends an edge
    // column or row with what lies behind and resamples the rest. The picture keeps
    // to those device pixels inside the box fitted, losing under two steps an axis.
    const step = layoutStep(scale);
    const snap = (start, length) => {
      const first = Math.ceil(start / step) * step;
      return [first, Math.max(step, Math.floor((start + length - first) / step) * step)];
    };
    const [boxLeft, boxWidth] = snap(left + x, width);
    const [boxTop, boxHeight] = snap(top + y, height);
    canvas.style.width = `${boxWidth / scale}px`;
    canvas.style.height = `${boxHeight / scale}px`;
    canvas.style.left = `${boxLeft / scale - room.left}px`;
    canvas.style.top = `${boxTop / scale - room.top}px`;
  }

  // The fewest device pixels that are a whole number of 64ths of a CSS pixel at this
  // ratio; 1 where no small number is (the canvas is then drawn pixelated).
  function layoutStep(scale) {
    for (let step = 1; step <= 16; step++) {
      const units = (step * 64) / scale;
      if (Math.abs(units - Math.round(units)) < 1e-6) return step;
    }
    return 1;
  }

  // The canvas's backing store follows the device pixels it covers, so no pixel of the
  // picture is resampled by the browser.
  function resized(entries) {
    layout();
    for (const entry of entries) {
      if (entry.target !== canvas) continue;
      // The device pixels the browser snaps the canvas to where it says (they differ
      // from the CSS size times the ratio by under a pixel), else that product: some
      // browsers have no such box, and emulated pixel ratios may not reach it.
      let width = Math.round(entry.contentRect.width * window.devicePixelRatio);
      let height = Math.round(entry.contentRect.height * window.devicePixelRatio);
      const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      if (box && Math.abs(box.inlineSize - width) <= 1 && Math.abs(box.blockSize - height) <= 1) {
        width = box.inlineSize;
        height = box.blockSize;
      }
      width = Math.max(1, width);
      height = Math.max(1, height);
      if (canvasWidth !== width || canvasHeight !== height) {
        canvasWidth = width;
        canvasHeight = height;
        engine.post({ type: 'size', width, height });
      }
    }
  }

  // ---- The address ------------------------------------------------------------------

  // Reads ?clock= (or ?seed=), speed, phosphor and aspect into the controls; what is
  // wrong is said in the first status and otherwise left at the default.
  function readAddress() {
    const params = new URLSearchParams(window.location.search);
    const problems = [];
    const clockText = params.get('clock');
    const seedText = params.get('seed');
    if (clockText !== null) {
      const parsed = parseClock(clockText);
      if (parsed.error) problems.push(`clock: ${parsed.error}`);
      else clockField.value = clockText;
    } else if (seedText !== null) {
      const parsed = parseSeed(seedText);
      if (parsed.error) problems.push(`seed: ${parsed.error}`);
      else clockField.value = seedText;
    }
    const speed = params.get('speed');
    if (speed !== null) {
      if (speed === 'max' || [...speedField.options].some((o) => o.value === speed)) {
        speedField.value = speed;
      } else if (/^[0-9]+$/.test(speed) && Number(speed) >= 1 && Number(speed) <= MAX_SPEED) {
        const value = String(Number(speed));
        const option = new Option(value, value);
        const after = [...speedField.options].find((o) => o.value === 'max' || Number(o.value) > Number(value));
        speedField.add(option, after);
        speedField.value = value;
      } else {
        problems.push(`speed: '${speed}' is not a number of steps a second 1..${MAX_SPEED} or 'max'`);
      }
    }
    for (const [name, field] of [['phosphor', phosphorField], ['aspect', aspectField]]) {
      const value = params.get(name);
      if (value === null) continue;
      if ([...field.options].some((o) => o.value === value)) field.value = value;
      else problems.push(`${name}: '${value}' is not ${listed([...field.options].map((o) => o.value))}`);
    }
    if (problems.length > 0) {
      addressNote = `The address was not all usable (${problems.join('; ')}).`;
      for (const type of ['keydown', 'pointerdown', 'input', 'change']) {
        document.addEventListener(type, dropAddressNote, true);
      }
    }
  }

  // The address says what the controls say, so copying it shares the run.
  function writeAddress() {
    const params = new URLSearchParams();
    const parsed = parseClock(clockField.value);
    if (!parsed.error && parsed.clock !== null) params.set('clock', String(parsed.clock));
    if (speedField.value !== DEFAULT_SPEED) params.set('speed', speedField.value);
    for (const [name, field] of [['phosphor', phosphorField], ['aspect', aspectField]]) {
      if (!field.options[field.selectedIndex].defaultSelected) params.set(name, field.value);
    }
    const query = params.toString();
    const url = window.location.pathname + (query ? `?${query}` : '') + window.location.hash;
    if (url !== window.location.pathname + window.location.search + window.location.hash) {
      try {
        window.history.replaceState(null, '', url);
      } catch {
        // Some browsers refuse to change a file URL's address; the controls still work.
      }
    }
  }

  // ---- Runs -------------------------------------------------------------------------

  // Starts a run from the controls, in place of the one going on (if any).
  // finalOnly runs it unpaced and shows only its final screen.
  function restart({ finalOnly = false } = {}) {
    if (!core) return;  // the controls start working once the core has loaded
    const parsed = parseClock(clockField.value);
    clockField.setAttribute('aria-invalid', String(Boolean(parsed.error)));
    if (parsed.error) {
      announce(`Clock: ${parsed.error}. ${unchangedNote()}`);
      clockField.focus();
      return;
    }
    writeAddress();
    const fromBrowser = parsed.clock === null;
    const clock = fromBrowser ? BigInt(Math.floor(Date.now() / 1000)) : parsed.clock;
    run = { clock, fromBrowser, finalOnly };
    exitStatus = null;
    runsStarted++;
    shown = { run: runsStarted, state: 'running', steps: 0 };
    stepsAsked = false;
    engine.post({ type: 'run', run: runsStarted, high: Number(clock >> 32n), low: Number(clock & 0xffffffffn),
                  speed: finalOnly ? 0 : speedValue(), finalOnly });
    refresh();
  }

  // Pause is said once the engine has paused, with the step it paused on.
  function togglePause() {
    const state = coreState();
    if (state === 'idle' && runsStarted === 0) {
      restart();
    } else if (state === 'running' && !run.finalOnly) {
      pauseTurns++;
      shown.state = 'paused';
      engine.post({ type: 'pause' });
      updateControls();
    } else if (state === 'paused') {
      pauseTurns++;
      shown.state = 'running';
      engine.post({ type: 'resume' });
      refresh();
    }
  }

  function stop() {
    const state = coreState();
    if (state === 'running' || state === 'paused') engine.post({ type: 'stop' });
  }

  function toggleFullscreen() {
    if (!document.fullscreenEnabled) return;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else area.requestFullscreen().catch(() => {});
  }

  // Saves the screen of the run shown, 720 x 348 as the machine has it, in the
  // phosphor, named by its clock and (unfinished) the step it shows.
  async function save() {
    if (!core || run === null) return;
    const saved = run;
    const { state, steps: step, blob } = await ask('png', phosphor);
    const name = `linetrail-clock-${saved.clock}`;
    const link = document.createElement('a');
    link.download = state === 'exited' ? `${name}.png` : `${name}-step-${step}.png`;
    link.href = URL.createObjectURL(blob);
    document.body.appendChild(link);
    link.click();
    link.remove();
    // The download has its own copy once it starts; free ours after it.
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // ---- For tests and the curious ----------------------------------------------------

  // Answers that come from the engine are promises.
  window.linetrail = {
    ready: false,
    // Where the run and its picture are: 'worker' or 'page' (this thread).
    drawsFrom: () => drawsFrom,
    // How the worker had its core, once it started: 'module' (the page's compiled
    // WebAssembly module) or 'bytes' (compiled in the worker); null without one.
    workerCore: () => (drawsFrom === 'worker' ? workerCore : null),
    state: coreState,
    runsStarted: () => runsStarted,
    exitStatus: () => exitStatus,
    steps,
    runClock: () => (run ? String(run.clock) : null),
    // The names the core's tables give the phosphors and the pixel shapes, in order.
    choices: () => ({ phosphor: [...phosphorNames], aspect: [...aspectNames] }),
    trace: () => ask('trace'),
    traceDigest: () => ask('traceDigest'),
    // The machine's screen as 0/1 characters, row by row.
    screenBits: () => ask('screenBits'),
    // The canvas's size in device pixels as the page last gave it.
    canvasSize: () => ({ width: canvasWidth, height: canvasHeight }),
    // The canvas as drawn: { width, height, rgba } (a Uint8ClampedArray).
    canvasPixels: () => ask('pixels'),
    // The lit colour now, as [r, g, b].
    litColour: () => {
      const rgb = core._linetrail_web_lit_colour(phosphor);
      return [rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff];
    },
    firstSegmentMs: () => firstSegmentMs,
    // The paints since the last reset: how many, the longest and the total, in ms.
    paintTimes: (reset) => ask('paintTimes', reset),
    // Medians over `times` pictures of width x height: the core's part and the canvas's,
    // in milliseconds (for the page's benchmark).
    pictureCost: (width, height, times) => ask('pictureCost', width, height, times),
  };

  // ---- Wiring -----------------------------------------------------------------------

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    restart();
  });
  clockField.addEventListener('input', () => {
    if (!parseClock(clockField.value).error) {
      clockField.setAttribute('aria-invalid', 'false');
      writeAddress();
    }
  });
  speedField.addEventListener('change', () => {
    writeAddress();
    if (core && !(run && run.finalOnly)) engine.post({ type: 'speed', speed: speedValue() });
    if (coreState() === 'running') announce(describeState());
  });
  phosphorField.addEventListener('change', () => {
    writeAddress();
    if (!core) return;  // the core reads the choice when it has loaded
    phosphorNames = coreNames(core._linetrail_web_phosphor_name);
    aspectNames = coreNames(core._linetrail_web_aspect_name);
    readChoices();
    showPhosphor();
  });
  aspectField.addEventListener('change', () => {
    writeAddress();
    if (!core) return;
    readChoices();
    layout();
  });
  pauseButton.addEventListener('click', togglePause);
  stopButton.addEventListener('click', stop);
  finalButton.addEventListener('click', () => restart({ finalOnly: true }));
  fullscreenButton.addEventListener('click', toggleFullscreen);
  leaveFullscreenButton.addEventListener('click', toggleFullscreen);
  saveButton.addEventListener('click', save);
  document.addEventListener('fullscreenchange', () => {
    updateControls();
    layout();
  });
  if (!document.fullscreenEnabled) fullscreenButton.hidden = true;
  reducedMotion.addEventListener('change', () => {
    if (core) finalButton.hidden = !reducedMotion.matches;
  });

  // Space, R and F anywhere but where they are typed or choose: a text field, a list,
  // and (Space) a button, which Space presses.
  document.addEventListener('keydown', (event) => {
    if (!core || event.ctrlKey || event.metaKey || event.altKey || event.repeat) return;
    const target = event.target;
    if (target.closest && target.closest('input, select, textarea, [contenteditable]')) return;
    if (event.key === ' ') {
      if (target.closest && target.closest('button, a, summary')) return;
      event.preventDefault();
      togglePause();
    } else if (event.key === 'r' || event.key === 'R') {
      event.preventDefault();
      restart();
    } else if (event.key === 'f' || event.key === 'F') {
      event.preventDefault();
      toggleFullscreen();
    }
  });

  // The phosphor's colour for the page's accents, and for the picture.
  function showPhosphor() {
    const rgb = core._linetrail_web_lit_colour(phosphor);
    document.documentElement.style.setProperty('--lit', '#' + rgb.toString(16).padStart(6, '0'));
    engine.post({ type: 'phosphor', phosphor });
  }

  const observer = new ResizeObserver(resized);
  function observeCanvas() {
    try {
      observer.observe(canvas, { box: 'device-pixel-content-box' });
    } catch {
      observer.observe(canvas);  // device pixels from the CSS size and devicePixelRatio
    }
  }
  observer.observe(area);
  observeCanvas();
  // A new pixel ratio (zoom, another monitor) may move the canvas's device pixels.
  const watchRatio = () => {
    window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
      layout();
      watchRatio();
    }, { once: true });
  };
  watchRatio();
  readAddress();
  // The worker starts first: its start waits for this thread to be free, so the
  // less this thread does before it, the sooner the run is drawn. The core's wasm is
  // compiled once, here, meanwhile, and handed to the worker as it is to this
  // thread's core.
  let compiledReady;
  const compiled = new Promise((resolve) => { compiledReady = resolve; });
  engine = engineInWorker(compiled) || engineHere();
  compiledReady(compileCore(window.linetrailCoreWasm));
  layout();

  compiled.then(({ module }) => linetrailInstantiate(window.linetrailCore(), module)).then((ready) => {
    core = ready;
    engine.attach(core);
    phosphorNames = coreNames(core._linetrail_web_phosphor_name);
    aspectNames = coreNames(core._linetrail_web_aspect_name);
    readChoices();
    showPhosphor();
    finalButton.hidden = !reducedMotion.matches;
    layout();
    window.linetrail.ready = true;
    if (reducedMotion.matches) {
      refresh();
    } else {
      restart();
    }
  });
})();
