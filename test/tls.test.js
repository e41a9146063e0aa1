'use strict';
// Node calls over HTTPS to stand-in nodes on the loopback address, with certificates made here
// (openssl): the peer's certificate and its host name are checked, and SSL_CERT_FILE, read at
// each call, adds trust.
const test = require('node:test');
const assert = require('node:assert');
const { execFile, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const native = require('./support/native');
const { standInNode } = require('./support/stand_in_node');
const { kCallLimit } = require('./support/limits');

// A self-signed certificate for `subjectAltName` with its key, as PEM files in `dir`.
function selfSigned(dir, name, subjectAltName) {
  const key = path.join(dir, `${name}.key`);
  const cert = path.join(dir, `${name}.crt`);
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt',
    'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', key, '-out', cert, '-days', '1',
    '-subj', `/CN=veltor stand-in ${name}`, '-addext', `subjectAltName=${subjectAltName}`],
  { stdio: 'ignore' });
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert), certFile: cert };
}

// Runs the calls in a process of their own whose environment holds no trust settings and no
// proxies; each case sets SSL_CERT_FILE (or leaves it unset) just before its call. Resolves
// with each call's { ok, text }.
function callsInACleanProcess(cases) {
  const env = { ...process.env };
  for (const name of Object.keys(env)) {
    if (/^(SSL_CERT_(FILE|DIR)|(https?|all|no)_proxy)$/i.test(name)) delete env[name];
  }
  const script = `
    const { WalletManager } = require(${JSON.stringify(path.join(native.dir, 'veltor_native.node'))});
    const wm = new WalletManager();
    (async () => {
      const results = [];
      for (const [url, certFile] of ${JSON.stringify(cases)}) {
        if (certFile) process.env.SSL_CERT_FILE = certFile;
        else delete process.env.SSL_CERT_FILE;
        results.push(await wm.getChainHeightCall(url).then((text) => ({ ok: true, text }),
          (e) => ({ ok: false, text: e.message })));
      }
      process.stdout.write(JSON.stringify(results));
    })();`;
  return new Promise((resolve, reject) => {
    const options = { env, encoding: 'utf8', timeout: kCallLimit.timeout };
    execFile(process.execPath, ['-e', script], options, (error, stdout, stderr) => {
      if (error) reject(new Error(`${error.message}\n${stderr}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

test('a certificate is accepted only when trusted and for the host called', kCallLimit,
  async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veltor-tls-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const loopback = selfSigned(dir, 'loopback', 'IP:127.0.0.1');
    const otherHost = selfSigned(dir, 'other', 'DNS:other.invalid');
    const reply = () => ({ body: '{"jsonrpc":"2.0","id":1,"result":{"height":5}}' });
    const node = await standInNode(t, reply, loopback);
    const otherNode = await standInNode(t, reply, otherHost);
    const cases = [
      ['self-signed, not trusted', node.url, null,
        { ok: false, prefix: 'Failed to send RPC request: SSL certificate problem: self-signed ' +
          'certificate' }],
      ['trusted, for another host name', otherNode.url, otherHost.certFile,
        { ok: false, prefix: 'Failed to send RPC request: SSL: no alternative certificate ' +
          'subject name matches target ' }],
      ['the same node trusted through SSL_CERT_FILE', node.url, loopback.certFile,
        { ok: true, prefix: '{"chain_height":5,"success":true}' }],
      // Read again at the next call: no longer trusted.
      ['trust withdrawn', node.url, null,
        { ok: false, prefix: 'Failed to send RPC request: SSL certificate problem: ' }],
    ];
    const results = await callsInACleanProcess(cases.map(([, url, certFile]) => [url, certFile]));
    cases.forEach(([name, , , expected], i) => {
      assert.strictEqual(results[i].ok, expected.ok, `${name}: ${results[i].text}`);
      assert.ok(results[i].text.startsWith(expected.prefix), `${name}: ${results[i].text}`);
    });
    // A refused handshake sends nothing; the accepted call was answered.
    assert.strictEqual(node.requests.length, 1);
    assert.strictEqual(otherNode.requests.length, 0);
  });
