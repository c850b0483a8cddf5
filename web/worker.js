// The page's worker: runs the conversion (the module above, Gtia9Module) away from the page, so
// that the page never freezes. One message at a time, in order:
//   {type: 'refusal', id, width, height}     -> {type: 'refusal', id, text}   ('' when taken)
//   {type: 'picture', id, width, height, rgb} -> {type: 'picture', id}
//   {type: 'draft', id, settings}            -> {type: 'drafted', id, result, preview}
//                                             or {type: 'failed', id, text}
//   {type: 'convert', id, settings}          -> {type: 'converted', id, result, files, preview}
//                                             or {type: 'failed', id, text}
// A draft is a quick preview of what the conversion with the same settings will show, without
// figures or files (gtia_web_draft).
// A fault of the module itself (out of memory) is {type: 'crashed', text}: the page starts a
// new worker.
'use strict';

const machines = {ntsc: 0, pal: 1};
const fits = {crop: 0, pad: 1, stretch: 2};
const slicers = {eye: 0, morrit: 1};
const dithers = {auto: 0, none: 1, diffuse: 2, ordered: 3};
const borders = {changing: 0, fixed: 1};
const levels = {none: 0, auto: 1};

let gtia = null;
const ready = Gtia9Module().then((module) => {
  gtia = module;
  postMessage({type: 'ready', maxWidth: gtia._gtia_web_max_width(), maxHeight: gtia._gtia_web_max_height(),
               adjustments: JSON.parse(gtia.UTF8ToString(gtia._gtia_web_adjustment_ranges()))});
}, (fault) => {
  postMessage({type: 'crashed', text: 'the converter cannot start: ' + String(fault && fault.message || fault)});
});

function Copy(pointer, size) {
  return gtia.HEAPU8.slice(pointer, pointer + size);
}

// gtia_web_convert or gtia_web_draft, which take the same arguments, with the page's settings.
function Call(entry, s) {
  return entry(machines[s.machine], s.width, s.height, fits[s.fit], slicers[s.slicer], dithers[s.dither],
               borders[s.border], levels[s.levels], s.brightness, s.contrast, s.gamma, s.saturation);
}

function Handle(message) {
  switch (message.type) {
    case 'refusal':
      return {type: 'refusal', id: message.id, text: gtia.UTF8ToString(gtia._gtia_web_size_refusal(message.width, message.height))};
    case 'picture': {
      const pointer = gtia._gtia_web_picture(message.width, message.height);
      if (!pointer) return {type: 'failed', id: message.id, text: 'the picture cannot be held'};
      gtia.HEAPU8.set(message.rgb, pointer);
      return {type: 'picture', id: message.id};
    }
    case 'draft': {
      const started = performance.now();
      const result = JSON.parse(gtia.UTF8ToString(Call(gtia._gtia_web_draft, message.settings)));
      if (result.error) return {type: 'failed', id: message.id, text: result.error};
      const preview = Copy(gtia._gtia_web_draft_preview(), 3 * result.preview.width * result.preview.height);
      result.workerMs = performance.now() - started;
      return {type: 'drafted', id: message.id, result, preview};
    }
    case 'convert': {
      const started = performance.now();
      const result = JSON.parse(gtia.UTF8ToString(Call(gtia._gtia_web_convert, message.settings)));
      if (result.error) return {type: 'failed', id: message.id, text: result.error};
      const files = result.outputs.map((output, index) => ({name: output.name, bytes: Copy(gtia._gtia_web_output(index), output.size)}));
      const preview = Copy(gtia._gtia_web_preview(), 3 * result.preview.width * result.preview.height);
      result.workerMs = performance.now() - started;
      return {type: 'converted', id: message.id, result, files, preview};
    }
  }
  return {type: 'failed', id: message.id, text: 'unknown request ' + message.type};
}

onmessage = (event) => {
  ready.then(() => {
    let reply;
    try {
      reply = Handle(event.data);
    } catch (fault) {
      postMessage({type: 'crashed', text: String(fault && fault.message || fault)});
      close();
      return;
    }
    const transfer = (reply.files || []).map((file) => file.bytes.buffer).concat(reply.preview ? [reply.preview.buffer] : []);
    postMessage(reply, transfer);
  });
};
