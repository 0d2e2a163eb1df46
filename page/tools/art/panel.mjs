// The panel backdrop, 1400 x 781: a dark faceplate with a header band, recessed wells under
// the four control groups, corner screws, and on the left an emblem plate with a quill
// sliced and shifted like a stuttered signal.
export const PANEL_WIDTH = 1400;
export const PANEL_HEIGHT = 781;

// The control groups the page draws over the backdrop (left, top, width, height).
const GROUPS = [
  [440, 64, 890, 96],
  [440, 178, 890, 176],
  [440, 375, 330, 340],
  [800, 375, 530, 340],
];

function screw(x, y) {
  return `<g transform="translate(${x} ${y})">
    <circle r="9" fill="#03090b" opacity="0.6" transform="translate(0 1.5)"/>
    <circle r="8" fill="url(#screw)" stroke="#061014" stroke-width="1"/>
    <path d="M-5 -2.2 L5 2.2" stroke="#061014" stroke-width="2.4" stroke-linecap="round"/>
  </g>`;
}

function wells() {
  return GROUPS.map(([x, y, w, h]) => `
    <rect x="${x - 6}" y="${y - 4}" width="${w + 14}" height="${h + 14}" rx="6" fill="#000" opacity="0.55" filter="url(#wellShadow)"/>
    <rect x="${x - 5}" y="${y - 5}" width="${w + 12}" height="${h + 12}" rx="5" fill="#0a1c23" stroke="#17323b" stroke-width="1"/>
    <path d="M${x - 4} ${y + h + 6.5} H${x + w + 6}" stroke="#21424c" stroke-width="1" opacity="0.7"/>`).join('');
}

// A quill in its own coordinates: nib at the bottom, tip at the top, centred on x = 0.
const QUILL_VANE = 'M2 170 C-8 110 -70 60 -78 -40 C-84 -120 -52 -190 -6 -236 C40 -188 74 -118 66 -30 '
  + 'C60 50 22 110 6 170 Z';

// Barbs sweep from the shaft towards the tip; a few gaps split the vane like a real feather.
function barbs() {
  let out = '';
  for (let y = -230; y < 168; y += 8) {
    out += `<path d="M0 ${y} Q-32 ${y - 4} -92 ${y - 36}"/><path d="M0 ${y} Q32 ${y - 3} 92 ${y - 32}"/>`;
  }
  return out;
}

function splits() {
  return [[-1, -52], [-1, 70], [1, -10], [1, 104]].map(([side, y]) =>
    `<path d="M${side * 6} ${y} Q${side * 34} ${y - 4} ${side * 96} ${y - 36}" stroke="#08161c" stroke-width="3.5" fill="none"/>`).join('');
}

function quill() {
  return `<g>
    <path d="${QUILL_VANE}" fill="url(#vane)"/>
    <g clip-path="url(#vaneClip)" stroke="#7fa3a8" stroke-width="1.1" opacity="0.4" fill="none">${barbs()}</g>
    <path d="${QUILL_VANE}" fill="none" stroke="#c87a3c" stroke-width="2.5"/>
    <g clip-path="url(#vaneClip)">${splits()}</g>
    <path d="M4 236 C4 150 2 40 -4 -226" fill="none" stroke="#e8d9b8" stroke-width="3.2" stroke-linecap="round"/>
    <path d="M4 236 L-3 262 L11 238 Z" fill="#e0a860"/>
  </g>`;
}

// The quill, cut into horizontal bands of which some are shifted sideways and some repeated
// faintly beside themselves, like slices of a stuttered signal.
function emblem() {
  const cx = 225;
  const cy = 355;
  const bands = [
    [70, 150, 0], [150, 205, 16], [205, 240, -9], [240, 318, 0], [318, 348, 24],
    [348, 372, 24], [372, 430, -14], [430, 505, 0], [505, 540, 11], [540, 640, 0],
  ];
  const clips = bands.map(([y0, y1], i) =>
    `<clipPath id="band${i}"><rect x="40" y="${y0}" width="370" height="${y1 - y0}"/></clipPath>`).join('');
  const figure = `<g transform="translate(${cx} ${cy}) rotate(24)">${quill()}</g>`;
  let slices = '';
  bands.forEach(([, , dx], i) => {
    if (dx !== 0) {
      slices += `<g clip-path="url(#band${i})" opacity="0.28"><g transform="translate(${-dx * 1.8} 0)">${figure}</g></g>`;
    }
    slices += `<g clip-path="url(#band${i})"><g transform="translate(${dx} 0)">${figure}</g></g>`;
  });
  // Slice markers: amber ticks at the band edges on both sides of the plate.
  let markers = '';
  for (const [y0, , dx] of bands) {
    if (dx === 0) continue;
    markers += `<path d="M58 ${y0} H82 M368 ${y0} H392" stroke="#c87a3c" stroke-width="2" opacity="0.7"/>`;
  }
  return `<defs>${clips}</defs>${slices}${markers}`;
}

function emblemPlate() {
  const x = 40;
  const y = 64;
  const w = 370;
  const h = 651;
  let dots = '';
  for (let gy = y + 24; gy < y + h - 10; gy += 24) {
    dots += `<path d="M${x + 20} ${gy} H${x + w - 14}" stroke="url(#dotRow)" stroke-width="2" stroke-dasharray="2 22"/>`;
  }
  // A beat ruler under the emblem: sixteen steps, a few of them lit as repeated slices.
  let ruler = '';
  const lit = new Set([4, 5, 6, 7, 12, 13]);
  for (let i = 0; i < 16; i++) {
    const rx = x + 33 + i * 19;
    ruler += `<rect x="${rx}" y="${y + h - 58}" width="15" height="${i % 4 === 0 ? 22 : 16}" rx="2" `
      + `fill="${lit.has(i) ? '#c87a3c' : '#12303a'}" opacity="${lit.has(i) ? 0.85 : 1}"/>`;
  }
  return `
    <rect x="${x - 6}" y="${y - 4}" width="${w + 14}" height="${h + 14}" rx="8" fill="#000" opacity="0.55" filter="url(#wellShadow)"/>
    <rect x="${x}" y="${y}" width="${w}" height="${h}" rx="6" fill="url(#plate)" stroke="#1f3d47" stroke-width="1.5"/>
    <rect x="${x + 10}" y="${y + 10}" width="${w - 20}" height="${h - 20}" rx="4" fill="none" stroke="#c87a3c" stroke-opacity="0.22" stroke-width="1"/>
    ${dots}
    <circle cx="225" cy="352" r="150" fill="none" stroke="#7fa3a8" stroke-opacity="0.12" stroke-width="1.5"/>
    <circle cx="225" cy="352" r="118" fill="none" stroke="#7fa3a8" stroke-opacity="0.08" stroke-width="24"/>
    ${emblem()}
    ${ruler}
    <path d="M${x + 33} ${y + h - 26} H${x + w - 33}" stroke="#7fa3a8" stroke-opacity="0.35" stroke-width="1"/>`;
}

export function panelSvg() {
  const meter = Array.from({ length: 14 }, (_, i) =>
    `<rect x="${1168 + i * 12}" y="22" width="8" height="14" rx="1.5" fill="${i < 9 ? '#12303a' : '#3a2612'}" stroke="#061014" stroke-width="1"/>`).join('');
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${PANEL_WIDTH}" height="${PANEL_HEIGHT}" viewBox="0 0 ${PANEL_WIDTH} ${PANEL_HEIGHT}">
<defs>
  <linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#0b1d24"/>
    <stop offset="1" stop-color="#08161c"/>
  </linearGradient>
  <linearGradient id="face" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#11272f"/>
    <stop offset="0.5" stop-color="#0d2128"/>
    <stop offset="1" stop-color="#0a1b21"/>
  </linearGradient>
  <linearGradient id="header" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#163440"/>
    <stop offset="1" stop-color="#0f252d"/>
  </linearGradient>
  <linearGradient id="plate" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#0a1c23"/>
    <stop offset="1" stop-color="#071419"/>
  </linearGradient>
  <linearGradient id="vane" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#1f4450"/>
    <stop offset="1" stop-color="#0d242c"/>
  </linearGradient>
  <linearGradient id="dotRow" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#7fa3a8" stop-opacity="0.05"/>
    <stop offset="0.5" stop-color="#7fa3a8" stop-opacity="0.2"/>
    <stop offset="1" stop-color="#7fa3a8" stop-opacity="0.05"/>
  </linearGradient>
  <radialGradient id="screw" cx="0.35" cy="0.3" r="0.8">
    <stop offset="0" stop-color="#8aa7ab"/>
    <stop offset="0.6" stop-color="#3b5a62"/>
    <stop offset="1" stop-color="#1a3038"/>
  </radialGradient>
  <clipPath id="vaneClip"><path d="${QUILL_VANE}"/></clipPath>
  <filter id="wellShadow" x="-10%" y="-10%" width="120%" height="120%"><feGaussianBlur stdDeviation="4"/></filter>
</defs>
<rect width="${PANEL_WIDTH}" height="${PANEL_HEIGHT}" fill="url(#bg)"/>
<rect x="6" y="6" width="1388" height="769" rx="14" fill="url(#face)" stroke="#1e3b45" stroke-width="2"/>
<rect x="9" y="9" width="1382" height="763" rx="12" fill="none" stroke="#050e11" stroke-width="1.5"/>
<path d="M20 8 H1380 V52 H20 Z" fill="url(#header)" opacity="0.9"/>
<path d="M20 52.5 H1380" stroke="#c87a3c" stroke-opacity="0.55" stroke-width="1"/>
<path d="M20 54.5 H1380" stroke="#000" stroke-opacity="0.5" stroke-width="2"/>
${meter}
<path d="M1150 22 V36" stroke="#7fa3a8" stroke-opacity="0.35" stroke-width="1"/>
${wells()}
${emblemPlate()}
<path d="M20 724 H1380" stroke="#000" stroke-opacity="0.45" stroke-width="2"/>
<path d="M20 725.5 H1380" stroke="#1e3b45" stroke-width="1"/>
<path d="M450 746.5 H720 M1040 746.5 H1320" stroke="#c87a3c" stroke-opacity="0.4" stroke-width="1"/>
<path d="M450 750.5 H700 M1060 750.5 H1320" stroke="#c87a3c" stroke-opacity="0.18" stroke-width="1"/>
${screw(24, 24)}${screw(1376, 24)}${screw(24, 757)}${screw(1376, 757)}
</svg>`;
}
