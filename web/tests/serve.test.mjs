// The page's server: the headers threads need, and nothing outside the folders it serves.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startServer } from '../serve.mjs';
import { temporaryFolder } from './browser.mjs';

const root = temporaryFolder();
let server;
let base;

before(async () => {
  mkdirSync(join(root, 'site/sub'), { recursive: true });
  mkdirSync(join(root, 'extra'));
  writeFileSync(join(root, 'site/index.html'), '<p>page</p>');
  writeFileSync(join(root, 'site/sub/program.wasm'), 'wasm');
  writeFileSync(join(root, 'secret.txt'), 'outside');
  writeFileSync(join(root, 'extra/data.bin'), 'overlay');
  server = await startServer(join(root, 'site'), 0, { '/bad/': join(root, 'extra') });
  base = `http://127.0.0.1:${server.address().port}`;
});
after(async () => {
  await new Promise((done) => server.close(done));
  rmSync(root, { recursive: true, force: true });
});

test('serves the folder cross-origin isolated, with the types the page needs', async () => {
  const page = await fetch(`${base}/`);
  assert.equal(page.status, 200);
  assert.equal(await page.text(), '<p>page</p>');
  assert.equal(page.headers.get('cross-origin-opener-policy'), 'same-origin');
  assert.equal(page.headers.get('cross-origin-embedder-policy'), 'require-corp');
  const program = await fetch(`${base}/sub/program.wasm`);
  assert.equal(program.headers.get('content-type'), 'application/wasm');
  const overlay = await fetch(`${base}/bad/data.bin`);
  assert.equal(await overlay.text(), 'overlay');
});

test('gives nothing outside the folders it serves', async () => {
  for (const path of ['/../secret.txt', '/%2e%2e/secret.txt', '/sub/..%2f..%2fsecret.txt',
                      '/bad/..%2fsecret.txt', '/missing.html', '/sub']) {
    const response = await fetch(base + path);
    assert.equal(response.status, 404, path);
    assert.notEqual(await response.text(), 'outside', path);
  }
});
