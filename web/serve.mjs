// Serves the browser build on 127.0.0.1 with the headers that let the page use threads
// (cross-origin isolation: its memory is shared with its workers), or without them
// (--no-isolation), as a plain static host serves it: the page then runs its build without
// threads. Files outside the served folder are never given.
// Usage: node serve.mjs FOLDER [PORT] [--no-isolation]; PORT 0 picks a free one.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
};

// overlays: URL prefix ('/bad/') -> folder served under it instead (the tests' own data).
// isolated false leaves out the cross-origin isolation headers.
export function startServer(folder, port = 0, overlays = {}, { isolated = true } = {}) {
  const root = resolve(folder);
  const headers = isolated ? {
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cross-Origin-Resource-Policy': 'same-origin',
    'Cache-Control': 'no-cache',
  } : { 'Cache-Control': 'no-cache' };
  const server = createServer(async (request, response) => {
    try {
      let path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
      let base = root;
      for (const [prefix, overlay] of Object.entries(overlays)) {
        if (path.startsWith(prefix)) {
          base = resolve(overlay);
          path = '/' + path.slice(prefix.length);
        }
      }
      if (path.endsWith('/')) path += 'index.html';
      const file = normalize(join(base, path));
      if (file !== base && !file.startsWith(base + sep)) throw Object.assign(new Error(), { code: 'ENOENT' });
      if (!(await stat(file)).isFile()) throw Object.assign(new Error(), { code: 'ENOENT' });
      const body = await readFile(file);
      response.writeHead(200, { ...headers, 'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
                                'Content-Length': body.length });
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch (error) {
      response.writeHead(error.code === 'ENOENT' || error.code === 'ENOTDIR' ? 404 : 500, headers);
      response.end();
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const isolated = !process.argv.includes('--no-isolation');
  const [folder = '.', port = '8027'] =
    process.argv.slice(2).filter((arg) => arg !== '--no-isolation');
  const server = await startServer(folder, Number(port), {}, { isolated });
  console.log(`Serving ${resolve(folder)} at http://127.0.0.1:${server.address().port}/ ` +
              (isolated ? '(cross-origin isolated: the build with threads; Ctrl+C ends)'
                        : '(not isolated: the build without threads; Ctrl+C ends)'));
}
