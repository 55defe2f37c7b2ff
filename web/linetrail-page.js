// The page around the WebAssembly core: runs the demo, presents its screen on the
// canvas once per animation frame, and wires up the controls. A classic script
// rather than an ES module, so the page also works opened from a file URL.
'use strict';

(() => {
  const WIDTH = 720;
  const HEIGHT = 348;
  const PITCH = WIDTH / 8;
  const PHOSPHORS = ['white', 'green', 'amber'];
  const STATES = ['idle', 'running', 'exited', 'stopped'];
  const ASPECTS = { monitor: 4 / 3, square: WIDTH / HEIGHT };

  const canvas = document.getElementById('screen');
  const area = document.getElementById('screen-area');
  const form = document.getElementById('controls');
  const clockField = document.getElementById('clock');
  const speedField = document.getElementById('speed');
  const phosphorField = document.getElementById('phosphor');
  const aspectField = document.getElementById('aspect');
  const saveButton = document.getElementById('save');
  const statusLine = document.getElementById('status');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(WIDTH, HEIGHT);
  const pixels = new Uint32Array(image.data.buffer);

  let core = null;
  let litColours = [];  // 0xRRGGBB for each phosphor, from the core
  let litPixel = 0;     // the current phosphor as an RGBA word in canvas byte order
  const DARK_PIXEL = littleEndianRgba(0);
  let paintedVersion = -1;
  let running = null;   // the promise of the run in progress
  let restartsWanted = 0;
  let runsStarted = 0;
  let exitStatus = null;
  let firstSegmentMs = null;
  let runClockLabel = '';

  function littleEndianRgba(rgb) {
    // ImageData holds R, G, B, A bytes; read as one little-endian word that is A B G R.
    return (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)) >>> 0;
  }

  function speedValue() {
    return speedField.value === 'max' ? 0 : Number(speedField.value);
  }

  // -1 for the browser's clock, else the whole seconds the clock is fixed at.
  function clockValue() {
    if (clockField.validity.badInput) return null;
    const text = clockField.value.trim();
    if (text === '') return -1;
    const clock = Number(text);
    return Number.isSafeInteger(clock) && clock >= 0 ? clock : null;
  }

  function announce(text) {
    if (statusLine.textContent !== text) statusLine.textContent = text;
  }

  function paint() {
    const screen = core._linetrail_web_screen();
    const bytes = core.HEAPU8;
    let out = 0;
    for (let y = 0; y < HEIGHT; y++) {
      const row = screen + y * PITCH;
      for (let column = 0; column < PITCH; column++) {
        const byte = bytes[row + column];
        for (let bit = 7; bit >= 0; bit--) {
          pixels[out++] = (byte >> bit) & 1 ? litPixel : DARK_PIXEL;
        }
      }
    }
    context.putImageData(image, 0, 0);
    paintedVersion = core._linetrail_web_screen_version();
    if (firstSegmentMs === null && core._linetrail_web_steps() > 0) {
      firstSegmentMs = performance.now();
    }
  }

  // Presents at most once per animation frame: whatever the program drew since the
  // last frame is shown together.
  function presentFrame() {
    if (core._linetrail_web_screen_version() !== paintedVersion) paint();
    requestAnimationFrame(presentFrame);
  }

  function setPhosphor() {
    const index = Math.max(0, PHOSPHORS.indexOf(phosphorField.value));
    const rgb = litColours[index];
    litPixel = littleEndianRgba(rgb);
    document.documentElement.style.setProperty('--lit', '#' + rgb.toString(16).padStart(6, '0'));
    paint();
  }

  function layout() {
    const ratio = ASPECTS[aspectField.value] || ASPECTS.monitor;
    // Whole CSS pixels at a whole offset, so the screen's edges are not blended.
    const width = Math.max(1, Math.floor(Math.min(area.clientWidth, area.clientHeight * ratio)));
    const height = Math.max(1, Math.round(width / ratio));
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    canvas.style.left = Math.floor((area.clientWidth - width) / 2) + 'px';
    canvas.style.top = Math.floor((area.clientHeight - height) / 2) + 'px';
  }

  async function restart() {
    const clock = clockValue();
    clockField.setAttribute('aria-invalid', String(clock === null));
    if (clock === null) {
      announce('The clock must be a whole number of seconds, 0 or more; the run goes on.');
      clockField.focus();
      return;
    }
    const mine = ++restartsWanted;
    if (running) {
      core._linetrail_web_stop();
      await running.catch(() => {});
    }
    if (mine !== restartsWanted) return;  // a later restart starts the run
    runClockLabel = clock < 0 ? "the browser's clock" : `clock ${clock} (seed ${clock % 37})`;
    exitStatus = null;
    runsStarted++;
    announce(`Running with ${runClockLabel}.`);
    const run = core.ccall('linetrail_web_run', 'number', ['number', 'number'],
                           [clock, speedValue()], { async: true });
    running = run;
    const status = await run;
    if (running === run) running = null;
    paint();  // the final screen stays
    const state = STATES[core._linetrail_web_state()];
    if (state === 'exited') {
      exitStatus = status;
      announce(`Finished with ${runClockLabel}: ${core._linetrail_web_steps()} steps, exit status ${status}.`);
    }
  }

  function save() {
    canvas.toBlob((blob) => {
      const link = document.createElement('a');
      const clock = clockValue();
      link.download = clock === null || clock < 0 ? 'linetrail.png' : `linetrail-clock-${clock}.png`;
      link.href = URL.createObjectURL(blob);
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  // Reads the canvas back: 0 for dark, 1 for the lit colour, '?' for anything else.
  function canvasBits() {
    const data = context.getImageData(0, 0, WIDTH, HEIGHT).data;
    const lit = litColours[Math.max(0, PHOSPHORS.indexOf(phosphorField.value))];
    const r = lit >> 16, g = (lit >> 8) & 0xff, b = lit & 0xff;
    let bits = '';
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] === 0 && data[i + 1] === 0 && data[i + 2] === 0) bits += '0';
      else if (data[i] === r && data[i + 1] === g && data[i + 2] === b) bits += '1';
      else bits += '?';
    }
    return bits;
  }

  // The hook for tests and the curious.
  window.linetrail = {
    ready: false,
    state: () => (core ? STATES[core._linetrail_web_state()] : 'loading'),
    runsStarted: () => runsStarted,
    exitStatus: () => exitStatus,
    steps: () => (core ? core._linetrail_web_steps() : 0),
    trace: () => core.UTF8ToString(core._linetrail_web_trace()),
    traceDigest: () => core.UTF8ToString(core._linetrail_web_trace_digest()),
    canvasBits,
    firstSegmentMs: () => firstSegmentMs,
  };

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    restart();
  });
  speedField.addEventListener('change', () => core && core._linetrail_web_set_speed(speedValue()));
  phosphorField.addEventListener('change', () => core && setPhosphor());
  aspectField.addEventListener('change', layout);
  saveButton.addEventListener('click', save);
  new ResizeObserver(layout).observe(area);
  layout();

  createLinetrailCore().then((module) => {
    core = module;
    litColours = PHOSPHORS.map((_, index) => core._linetrail_web_lit_colour(index));
    setPhosphor();
    requestAnimationFrame(presentFrame);
    window.linetrail.ready = true;
    restart();
  });
})();
