// The page: opens a picture with the browser's own decoders, gives it to the worker (the
// conversion library in WebAssembly) and shows what comes back. Every change of a setting asks
// for a new conversion; while one runs, at most one more waits, always with the latest
// settings, and a result that settings have overtaken is dropped. Where the full conversion is
// slow (the eye slicer), a quick draft of the preview comes first, marked as one, with the
// figures and downloads held back until the full result replaces it.
'use strict';

const page = {
  worker: null,
  ready: false,
  picture: null,     // {name, width, height, rgb}: the picture laid over black
  pictureSent: false,
  requests: 0,       // ids of the messages to the worker
  running: null,     // the conversion the worker is busy with: {settings}
  waiting: false,    // settings changed while it ran
  changedAt: 0,      // when the settings (or the picture) last changed, for the redraw time
  answers: new Map(),
  files: [],         // the downloads of the result shown
  generation: 0,     // results drawn so far
  crashed: false,    // the worker stopped and has been started again
  adjustments: [],   // the picture adjustments, as the module names them (AddAdjustments)
  fullMs: new Map(), // milliseconds per pixel of the last full conversion, by slicer and dither
};

// A full conversion expected to take less than this is not drafted: the draft would only
// delay it.
const DraftAboveMs = 60;

const $ = (id) => document.getElementById(id);

function Say(text, kind) {
  const message = $('message');
  message.textContent = text;
  message.className = kind || '';
  if (kind === 'error') document.body.dataset.state = 'error';
}

// ---- the worker ----

function StartWorker() {
  const source = $('worker-source').textContent;
  // A page opened from disk may not start a worker from a file: the worker is made from the
  // page's own text.
  const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  page.worker = new Worker(url);
  URL.revokeObjectURL(url);
  page.ready = false;
  page.pictureSent = false;
  page.running = null;
  page.worker.onmessage = (event) => Answer(event.data);
  page.worker.onerror = (event) => {
    event.preventDefault();
    Crashed(event.message || 'the converter stopped');
  };
}

function Crashed(text) {
  for (const waiting of page.answers.values()) waiting.reject(new Error(text));
  page.answers.clear();
  page.worker.terminate();
  // Started again, but it converts again only when asked: the same picture and settings
  // would fail the same way.
  page.crashed = true;
  Say('The conversion failed (' + text + '). Try a smaller picture or other settings.', 'error');
  StartWorker();
}

// Sends a request and gives a promise of its answer.
function Ask(message, transfer) {
  message.id = ++page.requests;
  return new Promise((resolve, reject) => {
    page.answers.set(message.id, {resolve, reject});
    page.worker.postMessage(message, transfer || []);
  });
}

function Answer(message) {
  if (message.type === 'ready') {
    page.ready = true;
    $('width').max = message.maxWidth;
    $('height').max = message.maxHeight;
    AddAdjustments(message.adjustments);
    if (page.crashed) {
      page.crashed = false;
    } else if (page.picture) {
      Convert();
    } else {
      document.body.dataset.state = 'ready';
      Say('Open a picture (PNG, JPEG, GIF, BMP or WebP), or drop one on the page.');
    }
    return;
  }
  if (message.type === 'crashed') {
    Crashed(message.text);
    return;
  }
  const waiting = page.answers.get(message.id);
  if (!waiting) return;
  page.answers.delete(message.id);
  waiting.resolve(message);
}

// ---- settings ----

// One field for each adjustment, made from the module's own list of them.
function AddAdjustments(ranges) {
  if (page.adjustments.length) return;  // a worker started again gives the same list
  page.adjustments = ranges;
  const box = $('adjustments'), reset = $('neutral');
  for (const range of ranges) {
    const label = document.createElement('label');
    label.textContent = range.name[0].toUpperCase() + range.name.slice(1);
    label.title = range.meaning + ' (' + range.minimum + ' to ' + range.maximum + ', ' + range.neutral + ' leaves the picture as it is)';
    const field = document.createElement('input');
    field.type = 'number';
    field.id = 'adjust-' + range.name;
    field.min = range.minimum;
    field.max = range.maximum;
    field.step = range.maximum - range.minimum < 20 ? '0.1' : '1';
    field.value = range.neutral;
    field.addEventListener('input', SettingsChanged);
    label.appendChild(field);
    box.insertBefore(label, reset);
  }
}

function Settings() {
  const settings = {
    machine: $('machine').value,
    width: Number($('width').value),
    height: Number($('height').value),
    fit: $('fit').value,
    slicer: $('slicer').value,
    dither: $('dither').value,
    border: $('border').value,
    levels: $('levels').value,
  };
  for (const range of page.adjustments) {
    const text = $('adjust-' + range.name).value;
    settings[range.name] = text === '' ? NaN : Number(text);
  }
  return settings;
}

function ShellWord(word) {
  return /^[A-Za-z0-9._\/+-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
}

// The largest picture the Atari viewer shows (viewer/viewer_image.h).
const MaxViewerWidth = 96, MaxViewerLines = 239;

// The command line that gives the same files.
function CommandLine(settings, name) {
  const words = ['gtia9', 'convert', ShellWord(name || 'PICTURE'), '--machine', settings.machine,
    '--size', settings.width + 'x' + settings.height, '--fit', settings.fit, '--slicer', settings.slicer];
  if (settings.dither !== 'auto') words.push('--dither', settings.dither);
  if (settings.border !== 'changing') words.push('--border', settings.border);
  if (settings.levels !== 'none') words.push('--levels', settings.levels);
  for (const range of page.adjustments) {
    if (settings[range.name] !== range.neutral) words.push('--' + range.name, String(settings[range.name]));
  }
  // The command line refuses --xex and --car for a size the Atari viewer cannot show.
  if (settings.width <= MaxViewerWidth && settings.height <= MaxViewerLines) words.push('--xex', '--car');
  return words.join(' ');
}

function SettingsChanged() {
  page.changedAt = performance.now();
  const settings = Settings();
  $('command').value = CommandLine(settings, page.picture && page.picture.name);
  // Settings out of range are the module's to refuse: it says why, as the command line does.
  Convert();
}

// ---- conversion ----

// Whether to draft: by the time the last full conversion with the same slicer and dither took
// per pixel, and before there is one, for the eye slicer (some 100 ms at 80 x 192) but not for
// morrit's road (a few ms).
function NeedsDraft(settings) {
  const msPerPixel = page.fullMs.get(settings.slicer + ' ' + settings.dither);
  if (msPerPixel === undefined) return settings.slicer === 'eye';
  return msPerPixel * settings.width * settings.height >= DraftAboveMs;
}

function Convert() {
  if (!page.picture || !page.ready) return;
  if (page.running) {
    page.waiting = true;
    return;
  }
  const settings = Settings();
  document.body.dataset.state = 'working';
  delete document.body.dataset.draftMs;
  const p = page.picture;
  // The picture goes to the worker once; the worker answers in order, so the conversion that
  // follows finds it there.
  const sent = page.pictureSent ? Promise.resolve({type: 'picture'})
                                : Ask({type: 'picture', width: p.width, height: p.height, rgb: p.rgb});
  page.pictureSent = true;
  page.running = {settings};
  const drafted = NeedsDraft(settings) ? Ask({type: 'draft', settings}) : Promise.resolve(null);
  // Overtaken while it ran: only the latest settings are drawn.
  const Overtaken = () => {
    if (!page.waiting) return false;
    page.running = null;
    page.waiting = false;
    Convert();
    return true;
  };
  Promise.all([sent, drafted]).then(([picture, draft]) => {
    if (picture.type === 'failed') return picture;
    // The full conversion is asked for only once the draft is back, so that settings changed
    // meanwhile start a draft of their own rather than wait for a stale conversion.
    if (Overtaken()) return null;
    // Asked for before the draft is drawn, so that the worker converts while the page draws.
    const converted = Ask({type: 'convert', settings});
    // A failed draft says nothing: the full conversion fails the same way, and says why.
    if (draft && draft.type === 'drafted') ShowDraft(draft, settings);
    return converted;
  }).then((answer) => {
    if (!answer || Overtaken()) return;
    page.running = null;
    if (answer.type === 'failed') {
      Say(page.picture.name + ': ' + answer.text, 'error');
      return;
    }
    Show(answer, settings);
  }, () => {
    page.running = null;
  });
}

// The figures and downloads of the last full result, greyed and out of reach while a draft of
// other settings is shown.
function HoldResults(held) {
  for (const id of ['figures', 'downloads']) {
    $(id).inert = held;
    $(id).classList.toggle('held', held);
  }
  $('draft-mark').hidden = !held;
}

function ShowDraft(answer, settings) {
  const result = answer.result;
  PutRgb($('preview'), result.preview.width, result.preview.height, answer.preview);
  $('preview').style.aspectRatio = result.preview.width + ' / ' + result.preview.height;
  HoldResults(true);
  const ms = performance.now() - page.changedAt;
  $('timing').textContent = '(draft in ' + Math.round(ms) + ' ms)';
  Say(page.picture.name + ': ' + settings.width + ' x ' + settings.height + ', a draft in ' + Math.round(ms) +
      ' ms (morrit\'s road, dither ' + result.dither + ', ' + Math.round(result.workerMs) +
      ' ms in the converter); the full conversion follows…');
  document.body.dataset.draftMs = ms.toFixed(1);
  document.body.dataset.state = 'draft';
}

function PutRgb(canvas, width, height, rgb) {
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  const image = context.createImageData(width, height);
  const rgba = image.data;
  for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
    rgba[j] = rgb[i];
    rgba[j + 1] = rgb[i + 1];
    rgba[j + 2] = rgb[i + 2];
    rgba[j + 3] = 255;
  }
  context.putImageData(image, 0, 0);
}

function Show(answer, settings) {
  const result = answer.result;
  page.fullMs.set(settings.slicer + ' ' + settings.dither, result.workerMs / (settings.width * settings.height));
  PutRgb($('preview'), result.preview.width, result.preview.height, answer.preview);
  $('preview').style.aspectRatio = result.preview.width + ' / ' + result.preview.height;
  $('figures-sliced').textContent = result.figures.sliced;
  $('figures-mapped').textContent = result.figures.mapped;
  ShowDownloads(answer.files, result.refused, settings);
  HoldResults(false);
  const ms = performance.now() - page.changedAt;
  const draftMs = document.body.dataset.draftMs;
  const draft = draftMs ? ', the draft in ' + Math.round(Number(draftMs)) + ' ms' : '';
  $('timing').textContent = '(' + Math.round(ms) + ' ms)';
  const warnings = result.warnings.length ? ' ' + result.warnings.join('; ') + '.' : '';
  Say(page.picture.name + ': ' + settings.width + ' x ' + settings.height + ', redrawn in ' + Math.round(ms) +
      ' ms (the conversion ' + Math.round(result.workerMs) + ' ms' + draft + ').' + warnings, warnings ? 'warning' : '');
  page.generation += 1;
  document.body.dataset.redrawMs = ms.toFixed(1);
  document.body.dataset.shown = CommandLine(settings, page.picture.name);
  document.body.dataset.generation = String(page.generation);
  document.body.dataset.state = 'done';
}

// ---- downloads ----

function DownloadLink(name, blob, title) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.textContent = name;
  link.title = title;
  link.dataset.name = name;
  return link;
}

const Titles = {
  'sliced.bin': 'the pixels, two to a byte',
  'sliced.pal': 'the nine registers of the first line',
  'sliced.dli': 'the two register changes of every line',
  'picture.xex': 'the picture with its viewer, for an Atari or an emulator',
  'picture.car': 'the same as a 16 KiB cartridge',
  'preview.png': 'the picture as the Atari shows it',
};

function ShowDownloads(files, refused, settings) {
  for (const file of page.files) URL.revokeObjectURL(file.href);
  const box = $('downloads');
  box.textContent = '';
  page.files = [];
  const add = (link) => {
    page.files.push(link);
    box.appendChild(link);
  };
  for (const file of files) add(DownloadLink(file.name, new Blob([file.bytes]), Titles[file.name] || ''));
  for (const failure of refused) {
    const note = document.createElement('span');
    note.className = 'unavailable';
    note.textContent = failure.file + ': ' + failure.reason;
    box.appendChild(note);
  }
  // The canvas holds the preview's pixels as they are; a later result's links replace these.
  const shown = page.files;
  const command = CommandLine(settings, page.picture.name);
  const commandLink = DownloadLink('gtia9-command.txt', new Blob([command + '\n'], {type: 'text/plain'}),
                                   'the command line that gives the same files');
  add(commandLink);
  $('preview').toBlob((blob) => {
    if (!blob || shown !== page.files) return;
    const link = DownloadLink('preview.png', blob, Titles['preview.png']);
    page.files.push(link);
    box.insertBefore(link, commandLink);
  }, 'image/png');
}

// ---- pictures ----

// The size a picture's header gives, read before anything is decoded, or null when the bytes
// are not a picture the browser reads. The formats the command line reads, and WebP.
function HeaderSize(bytes) {
  const b = bytes;
  const be16 = (i) => (b[i] << 8) | b[i + 1];
  const le16 = (i) => b[i] | (b[i + 1] << 8);
  const be32 = (i) => ((b[i] << 24) >>> 0) + ((b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]);
  const le32 = (i) => le16(i) + le16(i + 2) * 65536;
  const text = (i, n) => String.fromCharCode(...b.subarray(i, i + n));
  if (b.length >= 24 && be32(0) === 0x89504e47 && be32(4) === 0x0d0a1a0a && text(12, 4) === 'IHDR') {
    return {format: 'PNG', width: be32(16), height: be32(20)};
  }
  if (b.length >= 10 && (text(0, 6) === 'GIF87a' || text(0, 6) === 'GIF89a')) {
    return {format: 'GIF', width: le16(6), height: le16(8)};
  }
  if (b.length >= 26 && text(0, 2) === 'BM') {
    if (le32(14) === 12) return {format: 'BMP', width: le16(18), height: le16(20)};
    const height = le32(22);
    return {format: 'BMP', width: le32(18) | 0, height: Math.abs(height > 0x7fffffff ? height - 0x100000000 : height)};
  }
  if (b.length >= 4 && b[0] === 0xff && b[1] === 0xd8) {
    // The segments up to the first frame header (SOF0..SOF15, but not DHT, JPG or DAC).
    for (let i = 2; i + 9 < b.length;) {
      if (b[i] !== 0xff) return null;
      const marker = b[i + 1];
      if (marker === 0xff) { ++i; continue; }
      if (marker >= 0xd0 && marker <= 0xd9) { i += 2; continue; }
      if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
        return {format: 'JPEG', width: be16(i + 7), height: be16(i + 5)};
      }
      i += 2 + be16(i + 2);
    }
    return null;
  }
  if (b.length >= 30 && text(0, 4) === 'RIFF' && text(8, 4) === 'WEBP') {
    const chunk = text(12, 4);
    if (chunk === 'VP8 ') return {format: 'WebP', width: le16(26) & 0x3fff, height: le16(28) & 0x3fff};
    if (chunk === 'VP8L') {
      const bits = le32(21);
      return {format: 'WebP', width: 1 + (bits & 0x3fff), height: 1 + ((bits >>> 14) & 0x3fff)};
    }
    if (chunk === 'VP8X') {
      return {format: 'WebP', width: 1 + (le16(24) | (b[26] << 16)), height: 1 + (le16(27) | (b[29] << 16))};
    }
  }
  return null;
}

// Red, green, blue of every pixel, laid over black as the command line's decoders lay it
// (pictures/pictures.cpp, LayOverBlack): each component times alpha, rounded, over 255.
function OverBlack(rgba) {
  const rgb = new Uint8Array(rgba.length / 4 * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    const alpha = rgba[i + 3];
    rgb[j] = Math.floor((rgba[i] * alpha + 127) / 255);
    rgb[j + 1] = Math.floor((rgba[i + 1] * alpha + 127) / 255);
    rgb[j + 2] = Math.floor((rgba[i + 2] * alpha + 127) / 255);
  }
  return rgb;
}

// Whatever goes wrong with a file ends in a message, never in a stuck page.
function Open(file) {
  OpenPicture(file).catch((fault) => Say(file.name + ': cannot be opened (' + fault.message + ')', 'error'));
}

async function OpenPicture(file) {
  if (!page.ready) {
    Say('The converter is still loading; try again in a moment.', 'error');
    return;
  }
  const name = file.name;
  Say('Reading ' + name + '…');
  document.body.dataset.state = 'working';
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (fault) {
    Say(name + ': cannot be read (' + fault.message + ')', 'error');
    return;
  }
  const header = HeaderSize(bytes);
  if (!header) {
    Say(name + ': not a picture this page can read (PNG, JPEG, GIF, BMP or WebP), or damaged at its start', 'error');
    return;
  }
  const refusal = await Ask({type: 'refusal', width: header.width, height: header.height});
  if (refusal.text) {
    Say(name + ': ' + refusal.text, 'error');
    return;
  }
  let bitmap;
  try {
    bitmap = await createImageBitmap(new Blob([bytes]), {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
  } catch (fault) {
    Say(name + ': damaged or unreadable: the browser cannot decode this ' + header.format + ' file', 'error');
    return;
  }
  const width = bitmap.width, height = bitmap.height;
  let rgb;
  try {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.drawImage(bitmap, 0, 0);
    rgb = OverBlack(context.getImageData(0, 0, width, height).data);
    PutRgb($('original'), width, height, rgb);
  } catch (fault) {
    Say(name + ': ' + width + ' x ' + height + ' pixels is more than this browser can hold (' + fault.message + ')', 'error');
    return;
  } finally {
    bitmap.close();
  }
  $('original').style.aspectRatio = width + ' / ' + height;
  page.picture = {name, width, height, rgb};
  page.pictureSent = false;
  SettingsChanged();
}

// ---- the page's controls ----

function Start() {
  document.body.dataset.state = 'loading';
  StartWorker();
  $('open').addEventListener('click', () => $('file').click());
  $('file').addEventListener('change', () => {
    if ($('file').files.length) Open($('file').files[0]);
    $('file').value = '';
  });
  document.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'o') {
      event.preventDefault();
      $('file').click();
    }
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    const files = event.dataTransfer && event.dataTransfer.files;
    if (files && files.length) Open(files[0]);
  });
  for (const id of ['machine', 'fit', 'slicer', 'dither', 'border', 'levels']) $(id).addEventListener('change', SettingsChanged);
  $('neutral').addEventListener('click', () => {
    $('levels').value = 'none';
    for (const range of page.adjustments) $('adjust-' + range.name).value = range.neutral;
    SettingsChanged();
  });
  for (const id of ['width', 'height']) $(id).addEventListener('input', SettingsChanged);
  $('settings').addEventListener('submit', (event) => event.preventDefault());
  $('command').value = CommandLine(Settings(), null);
}

Start();
