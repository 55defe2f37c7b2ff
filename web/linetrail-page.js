// The page around the WebAssembly core: runs the demo, draws its screen on the
// canvas at the canvas's own device pixels, and wires up the controls, the keys and
// the address. The canvas is brought up to the screen whenever the run gives the
// browser a turn (and when the page itself changes: its size, the phosphor), with
// only what changed since; the page asks for no frames and sets no timers of its own,
// so a finished or paused run costs nothing. A classic script rather than an ES
// module, so the page also works opened from a file URL.
'use strict';

(() => {
  const WIDTH = 720;
  const HEIGHT = 348;
  const STEPS_IN_A_RUN = 2250;
  const MAX_CLOCK = 18446744073709551615n;
  const MAX_SPEED = 1000000;
  const DEFAULT_SPEED = '50';

  const canvas = document.getElementById('screen');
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
  // Desynchronized: the browser shows what is put on the canvas without copying the
  // whole canvas into every frame, so a small change costs little however large the
  // canvas is.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

  let core = null;
  let paintedVersion = -1;
  let paintedWidth = 0;
  let paintedHeight = 0;
  let paintedPhosphor = -1;
  let running = null;      // the promise of the run in progress
  let restartsWanted = 0;
  let runsStarted = 0;
  let exitStatus = null;
  let firstSegmentMs = null;
  let run = null;          // the run on the screen: { clock (BigInt), fromBrowser, finalOnly }
  let addressNote = '';
  let paintStats = { count: 0, max: 0, total: 0 };  // for the page's benchmark    // what was wrong with the address, said once with the first status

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
    return core ? core.UTF8ToString(core._linetrail_web_state()) : 'loading';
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

  function steps() {
    return core ? core._linetrail_web_steps() : 0;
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

  // ---- Drawing ----------------------------------------------------------------------

  // Brings the canvas up to the screen through the core's picture scaler: the core
  // hands back only the rectangles of the picture that changed since it last drew (all
  // of it after a new size or phosphor), which go over what the canvas holds.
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
    if (firstSegmentMs === null && steps() > 0) firstSegmentMs = performance.now();
    const took = performance.now() - started;
    paintStats.count++;
    paintStats.max = Math.max(paintStats.max, took);
    paintStats.total += took;
  }

  function paintIfChanged() {
    if (!core) return;
    if (core._linetrail_web_screen_version() !== paintedVersion || paintedWidth !== canvas.width ||
        paintedHeight !== canvas.height || paintedPhosphor !== phosphor) {
      paint();
    }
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
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        if (core) paint();  // at once, so the resized canvas is never shown blank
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

  function stopRunning() {
    if (core) {
      core._linetrail_web_stop();
      if (core._linetrail_web_resume) core._linetrail_web_resume();
    }
  }

  // Starts a run from the controls, after the one going on (if any) has stopped.
  // finalOnly runs it unpaced and shows only its final screen.
  async function restart({ finalOnly = false } = {}) {
    if (!core) return;  // the controls start working once the core has loaded
    const parsed = parseClock(clockField.value);
    clockField.setAttribute('aria-invalid', String(Boolean(parsed.error)));
    if (parsed.error) {
      announce(`Clock: ${parsed.error}. ${unchangedNote()}`);
      clockField.focus();
      return;
    }
    writeAddress();
    const mine = ++restartsWanted;
    if (running) {
      stopRunning();
      await running.catch(() => {});
    }
    if (mine !== restartsWanted) return;  // a later restart starts the run
    const fromBrowser = parsed.clock === null;
    const clock = fromBrowser ? BigInt(Math.floor(Date.now() / 1000)) : parsed.clock;
    run = { clock, fromBrowser, finalOnly };
    exitStatus = null;
    runsStarted++;
    const high = Number(clock >> 32n);
    const low = Number(clock & 0xffffffffn);
    const started = core.ccall('linetrail_web_run', 'number', ['number', 'number', 'number'],
                               [high, low, finalOnly ? 0 : speedValue()], { async: true });
    running = started;
    refresh();
    const status = await started;
    if (running === started) running = null;
    paint();  // the final (or stopped) screen stays
    if (coreState() === 'exited') exitStatus = status;
    if (mine === restartsWanted) refresh();
  }

  function togglePause() {
    const state = coreState();
    if (state === 'idle' && runsStarted === 0) {
      restart();
    } else if (state === 'running' && !run.finalOnly) {
      core._linetrail_web_pause();
      refresh();
    } else if (state === 'paused') {
      core._linetrail_web_resume();
      refresh();
    }
  }

  function stop() {
    const state = coreState();
    if (state === 'running' || state === 'paused') stopRunning();
  }

  function toggleFullscreen() {
    if (!document.fullscreenEnabled) return;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else area.requestFullscreen().catch(() => {});
  }

  function fileName() {
    const name = `linetrail-clock-${run.clock}`;
    return coreState() === 'exited' ? `${name}.png` : `${name}-step-${steps()}.png`;
  }

  // Saves the screen of the run shown, 720 x 348 as the machine has it, in the phosphor.
  function save() {
    if (!core || run === null) return;
    const name = fileName();
    const pointer = core._linetrail_web_render(WIDTH, HEIGHT, phosphor);
    const copy = document.createElement('canvas');
    copy.width = WIDTH;
    copy.height = HEIGHT;
    const data = new Uint8ClampedArray(core.HEAPU8.buffer, pointer, WIDTH * HEIGHT * 4);
    copy.getContext('2d').putImageData(new ImageData(data, WIDTH, HEIGHT), 0, 0);
    copy.toBlob((blob) => {
      const link = document.createElement('a');
      link.download = name;
      link.href = URL.createObjectURL(blob);
      document.body.appendChild(link);
      link.click();
      link.remove();
      // The download has its own copy once it starts; free ours after it.
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  // ---- For tests and the curious ----------------------------------------------------

  window.linetrail = {
    ready: false,
    state: coreState,
    runsStarted: () => runsStarted,
    exitStatus: () => exitStatus,
    steps,
    runClock: () => (run ? String(run.clock) : null),
    // The names the core's tables give the phosphors and the pixel shapes, in order.
    choices: () => ({ phosphor: [...phosphorNames], aspect: [...aspectNames] }),
    trace: () => core.UTF8ToString(core._linetrail_web_trace()),
    traceDigest: () => core.UTF8ToString(core._linetrail_web_trace_digest()),
    // The machine's screen as 0/1 characters, row by row.
    screenBits: () => {
      const bytes = core.HEAPU8;
      const screen = core._linetrail_web_screen();
      let bits = '';
      for (let i = 0; i < WIDTH * HEIGHT / 8; i++) bits += bytes[screen + i].toString(2).padStart(8, '0');
      return bits;
    },
    // The lit colour now, as [r, g, b].
    litColour: () => {
      const rgb = core._linetrail_web_lit_colour(phosphor);
      return [rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff];
    },
    firstSegmentMs: () => firstSegmentMs,
    // The paints since the last reset: how many, the longest and the total, in ms.
    paintTimes: (reset) => {
      const stats = paintStats;
      if (reset) paintStats = { count: 0, max: 0, total: 0 };
      return stats;
    },
    // Medians over `times` pictures of width x height: the core's part and the canvas's,
    // in milliseconds (for the page's benchmark; the canvas is put back as it was).
    pictureCost: (width, height, times) => {
      const scratch = document.createElement('canvas');
      scratch.width = width;
      scratch.height = height;
      const scratchContext = scratch.getContext('2d', { alpha: false });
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
    },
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
    if (core && !(run && run.finalOnly)) core._linetrail_web_set_speed(speedValue());
    if (coreState() === 'running') announce(describeState());
  });
  phosphorField.addEventListener('change', () => {
    writeAddress();
    if (!core) return;  // the core reads the choice when it has loaded
    phosphorNames = coreNames(core._linetrail_web_phosphor_name);
    aspectNames = coreNames(core._linetrail_web_aspect_name);
    readChoices();
    const rgb = core._linetrail_web_lit_colour(phosphor);
    document.documentElement.style.setProperty('--lit', '#' + rgb.toString(16).padStart(6, '0'));
    paint();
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

  const observer = new ResizeObserver(resized);
  observer.observe(area);
  try {
    observer.observe(canvas, { box: 'device-pixel-content-box' });
  } catch {
    observer.observe(canvas);  // device pixels from the CSS size and devicePixelRatio
  }
  // A new pixel ratio (zoom, another monitor) may move the canvas's device pixels.
  const watchRatio = () => {
    window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
      layout();
      watchRatio();
    }, { once: true });
  };
  watchRatio();
  readAddress();
  layout();

  createLinetrailCore().then((module) => {
    core = module;
    // The run gives the browser a turn: show what it drew (a run that shows only its
    // final screen shows nothing until it ends).
    core.linetrailPresent = () => {
      if (!run || !run.finalOnly) paintIfChanged();
    };
    // The run has reached its pause: show the screen it paused on.
    core.linetrailWaiting = () => {
      paint();
      refresh();
    };
    phosphorNames = coreNames(core._linetrail_web_phosphor_name);
    aspectNames = coreNames(core._linetrail_web_aspect_name);
    readChoices();
    const rgb = core._linetrail_web_lit_colour(phosphor);
    document.documentElement.style.setProperty('--lit', '#' + rgb.toString(16).padStart(6, '0'));
    finalButton.hidden = !reducedMotion.matches;
    layout();
    paint();
    window.linetrail.ready = true;
    if (reducedMotion.matches) {
      refresh();
    } else {
      restart();
    }
  });
})();
