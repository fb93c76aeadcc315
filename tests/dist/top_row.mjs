// node top_row.mjs PICTURE.png: the first row, from the top, holding a pixel
// of another colour than the picture's top-left one (8-bit RGB or RGBA PNG,
// not interlaced). Prints the row's number, or -1 when every pixel is that colour.
import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";

const bytes = readFileSync(process.argv[2]);
let width = 0, height = 0, channels = 0;
const data = [];
for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at), type = bytes.toString("latin1", at + 4, at + 8);
    const chunk = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
        width = chunk.readUInt32BE(0), height = chunk.readUInt32BE(4);
        channels = { 2: 3, 6: 4 }[chunk[9]];
        if (chunk[8] !== 8 || !channels || chunk[12] !== 0) throw new Error("not an 8-bit RGB or RGBA PNG without interlacing");
    }
    if (type === "IDAT") data.push(chunk);
    at += 12 + length;
}
const raw = inflateSync(Buffer.concat(data)), stride = width * channels;
let previous = Buffer.alloc(stride), first = null, found = -1;
for (let y = 0, at = 0; y < height && found < 0; ++y, at += stride + 1) {
    const filter = raw[at], line = Buffer.from(raw.subarray(at + 1, at + 1 + stride));
    for (let x = 0; x < stride; ++x) {
        const a = x >= channels ? line[x - channels] : 0, b = previous[x], c = x >= channels ? previous[x - channels] : 0;
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
        line[x] = (line[x] + predicted) & 255;
    }
    if (!first) first = line.subarray(0, 3);
    for (let x = 0; x < width; ++x)
        if (!line.subarray(x * channels, x * channels + 3).equals(first)) { found = y; break; }
    previous = line;
}
console.log(found);
