// What the browser tests share: the page served from build-web/page on a free port of 127.0.0.1,
// Debian's Chromium driven by puppeteer-core (which brings no browser of its own), and the native
// demo the page is compared with.
import { spawnSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startServer } from '../serve.mjs';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

export const root = resolve(fileURLToPath(import.meta.url), '../../..');
export const pageFolder = process.env.ZORVAK_PAGE || join(root, 'build-web/page');
export const nativeDemo = process.env.ZORVAK_NATIVE || join(root, 'build/bin/zorvak');
export const nativeData = join(root, 'build/data');

// CHROMIUM names the browser; otherwise the first chromium on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(join(folder, name), constants.X_OK);
        return join(folder, name);
      } catch {}
    }
  }
  throw new Error('no chromium on PATH (scripts/setup.sh --web installs it, or set CHROMIUM)');
}

// A headless browser of its own (an empty profile in a temporary folder) and two servers of the
// page: one cross-origin isolated (base: the page runs the build with threads), one a plain static
// host (plainBase: the build without threads).
// overlays: URL prefix -> folder served there instead (the tests' own data).
// autoplay false keeps the browser's rule that sound waits for the viewer's first gesture.
// webgl: 'swiftshader' gives the page WebGL 2 on Chromium's own software GL (the only one a
// machine without a GPU has), 'none' takes WebGL away; otherwise as the browser decides.
export async function openBrowser(overlays = {}, { autoplay = true, webgl = 'default' } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'zorvak-browser-'));
  const gpu = { swiftshader: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
                none: ['--disable-gpu', '--disable-software-rasterizer'],
                default: ['--disable-gpu'] }[webgl];
  const args = ['--headless', ...gpu, '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`, '--window-size=1280,800',
                `--autoplay-policy=${autoplay ? 'no-user-gesture-required' : 'document-user-activation-required'}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args,
                                           ignoreDefaultArgs: ['--headless=new'] });
  const server = await startServer(pageFolder, 0, overlays);
  const plainServer = await startServer(pageFolder, 0, overlays, { isolated: false });
  return {
    browser,
    base: `http://127.0.0.1:${server.address().port}/`,
    plainBase: `http://127.0.0.1:${plainServer.address().port}/`,
    async close() {
      await browser.close();
      await Promise.all([server, plainServer].map((s) => new Promise((done) => s.close(done))));
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The two builds, as the tests run each: the page served cross-origin isolated, or not.
export const kBuilds = [{ name: 'with threads', isolated: true },
                        { name: 'without threads', isolated: false }];

// A new tab on the page at query, with every console error and uncaught exception collected;
// isolated false serves it without the cross-origin isolation headers.
export async function openPage(session, query, { isolated = true } = {}) {
  const viewport = { width: 1280, height: 800 };
  const page = await session.browser.newPage();
  await page.setViewport(viewport);
  // A headless browser's screen is 800 x 600; the page offers the modes of a 1920 x 1080 one.
  const client = await page.createCDPSession();
  await client.send('Emulation.setDeviceMetricsOverride', {
    width: viewport.width, height: viewport.height, deviceScaleFactor: 1, mobile: false,
    screenWidth: 1920, screenHeight: 1080 });
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto((isolated ? session.base : session.plainBase) + query);
  return { page, errors };
}

// Waits until fn (run in the page) returns something true, and returns it.
export async function until(page, fn, timeoutMs, ...args) {
  const handle = await page.waitForFunction(fn, { timeout: timeoutMs, polling: 50 }, ...args);
  return handle.jsonValue();
}

// The canvas's pixels as a short fingerprint.
export async function canvasPrint(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let hash = 2166136261;
    for (let i = 0; i < pixels.length; i += 7) hash = Math.imul(hash ^ pixels[i], 16777619);
    return `${canvas.width}x${canvas.height}:${hash >>> 0}`;
  });
}

// Runs the native demo; returns its exit code and what it wrote.
export function runNative(args) {
  const run = spawnSync(nativeDemo, args, { encoding: 'utf8', timeout: 120000 });
  if (run.error) throw run.error;
  return { status: run.status === 255 ? -1 : run.status, stdout: run.stdout, stderr: run.stderr };
}

export function temporaryFolder() {
  return mkdtempSync(join(tmpdir(), 'zorvak-web-test-'));
}

// Records frame N of an effect watched alone with the native demo at 640 x 480 (32 bits unless
// bits says), drawn by the device named, into folder; returns the PNG's path.
export function nativeFrame(folder, { effect, frame, device = 'software', bits = 32 }) {
  const native = runNative(['--data', nativeData, '--effect', String(effect), '--mode',
                            `640x480x${bits}`, '--device', device, '--record', folder + '/',
                            '--start-at', String(frame / 60), '--seconds', String(0.5 / 60)]);
  if (native.status !== 0) throw new Error(`the native run failed: ${native.stderr}`);
  const png = readdirSync(folder).find((name) => name.endsWith('.png'));
  if (!png) throw new Error(`the native run wrote no frame into ${folder}`);
  return join(folder, png);
}

// PSNR in dB of the canvas against the picture at url (of the page's server) over the RGB
// channels; -1 when the sizes differ.
export async function canvasPsnr(page, url) {
  return page.evaluate(async (address) => {
    const image = new Image();
    image.src = address;
    await image.decode();
    const canvas = document.getElementById('canvas');
    if (image.width !== canvas.width || image.height !== canvas.height) return -1;
    const reference = new OffscreenCanvas(canvas.width, canvas.height).getContext('2d');
    reference.drawImage(image, 0, 0);
    const want = reference.getImageData(0, 0, canvas.width, canvas.height).data;
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let sum = 0;
    for (let i = 0; i < want.length; i += 4) {
      for (let c = 0; c < 3; ++c) sum += (want[i + c] - got[i + c]) ** 2;
    }
    const mse = sum / (want.length / 4 * 3);
    return mse === 0 ? Infinity : 10 * Math.log10(255 * 255 / mse);
  }, url);
}
