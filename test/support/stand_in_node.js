'use strict';
// A stand-in node on the loopback address: it answers each request by a scripted reply,
// records what it got, and closes with the test (or by close() without one).
const http = require('node:http');

// reply(request) returns { status, body, headers } or one of the actions { destroy: true }
// (close the connection unanswered) and { hang: true } (accept and never answer). `t` is the
// test it closes with, or null.
async function standInNode(t, reply) {
  const requests = [];
  const sockets = new Set();
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const request = { method: req.method, url: req.url, headers: req.headers,
        rawHeaders: req.rawHeaders, body: Buffer.concat(chunks).toString() };
      requests.push(request);
      const r = reply(request);
      if (r.hang) return;
      if (r.destroy) return req.socket.destroy();
      res.writeHead(r.status ?? 200, r.headers ?? { 'content-type': 'application/json' });
      res.end(r.body ?? '');
    });
  });
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const close = () => {
    for (const s of sockets) s.destroy();
    server.close();
  };
  if (t) t.after(close);
  const url = `http://127.0.0.1:${server.address().port}`;
  return { url, requests, close };
}

module.exports = { standInNode };
