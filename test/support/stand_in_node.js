'use strict';
// A stand-in node on the loopback address: it answers each request by a scripted reply,
// records what it got, and closes with the test (or by close() without one).
const http = require('node:http');
const https = require('node:https');

// reply(request) returns { status, body, headers } or one of the actions { destroy: true }
// (close the connection unanswered), { hang: true } (accept and never answer) and
// { cut: n } (announce the whole body, send its first n bytes, close). `t` is the test it
// closes with, or null; `tls`, if given, is { key, cert } (PEM) for an HTTPS node.
async function standInNode(t, reply, tls = null) {
  const requests = [];
  const sockets = new Set();
  const handle = (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const request = { method: req.method, url: req.url, headers: req.headers,
        rawHeaders: req.rawHeaders, body: Buffer.concat(chunks).toString() };
      requests.push(request);
      const r = reply(request);
      if (r.hang) return;
      if (r.destroy) return req.socket.destroy();
      const headers = r.headers ?? { 'content-type': 'application/json' };
      if (r.cut === undefined) {
        res.writeHead(r.status ?? 200, headers);
        return res.end(r.body ?? '');
      }
      // The whole length announced, a part sent.
      const body = Buffer.from(r.body);
      res.writeHead(r.status ?? 200, { ...headers, 'content-length': body.length });
      res.write(body.subarray(0, r.cut), () => res.socket.destroy());
    });
  };
  const server = tls ? https.createServer(tls, handle) : http.createServer(handle);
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
  const url = `${tls ? 'https' : 'http'}://127.0.0.1:${server.address().port}`;
  return { url, requests, close };
}

module.exports = { standInNode };
