'use strict';
// The synchronous and asynchronous call frames, through the test build's entry points:
// panics become errors or rejections, the host goes on, the runtime is left behind cleanly.
const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const native = require('./support/native');
const { kCallLimit } = require('./support/limits');
const testing = native.testing();

const kFixed = 0;
const kFormatted = 1;
const kNotAPanic = 2;
const kResolve = 3;

const generic = (message) => (e) => {
  assert.ok(e instanceof Error);
  assert.strictEqual(e.code, 'GenericFailure');
  assert.strictEqual(e.message, message);
  return true;
};
const idle = () => assert.deepStrictEqual(JSON.parse(testing.testRuntimeState()),
  { entered: false, unlocked: true });

test('a panic inside an asynchronous body rejects its Promise; the next call succeeds', kCallLimit, async () => {
  const cases = [
    [kFixed, 'a fixed text', 'a fixed text'],
    [kFormatted, 'formatted at run time', 'Panic in async function'],
    [kNotAPanic, 'some exception', 'Panic in async function'],
  ];
  for (const [kind, text, message] of cases) {
    await assert.rejects(testing.testAsyncPanic(text, kind), generic(message));
    assert.strictEqual(await testing.testAsyncPanic('next', kResolve), 'next');
    idle();
  }
});

test('a panic inside a synchronous body is thrown as GenericFailure with its message', () => {
  for (const kind of [kFixed, kFormatted, kNotAPanic]) {
    assert.throws(() => testing.testSyncPanic('sync panic text', kind),
      generic('sync panic text'));
    idle();
    assert.strictEqual(testing.testSyncPanic('after', kResolve), 'after');
  }
});

test('bodies run with the runtime entered; the lock is held only while entering', kCallLimit, async () => {
  idle();
  // (Whether the lock is free inside the task depends on how far the spawning call got.)
  assert.strictEqual(JSON.parse(await testing.testAsyncRuntimeState()).entered, true);
  idle();
});

test('an argument error of an asynchronous call is thrown, not rejected', () => {
  assert.throws(() => testing.testAsyncPanic(1, kResolve), { code: 'StringExpected' });
  assert.throws(() => testing.testAsyncPanic('x'), { code: 'NumberExpected' });
});

test('many calls at once each settle once, with their own result', kCallLimit, async () => {
  const texts = Array.from({ length: 200 }, (_, i) => `call ${i}`);
  const settled = await Promise.allSettled(
    texts.map((t, i) => testing.testAsyncPanic(t, i % 2 ? kResolve : kFixed)));
  settled.forEach((s, i) => {
    if (i % 2) assert.deepStrictEqual(s, { status: 'fulfilled', value: texts[i] });
    else assert.strictEqual(s.reason.message, texts[i]);
  });
});

test('an instance stays alive while its call runs', kCallLimit, async () => {
  const { WalletManager } = testing;
  const pending = new WalletManager().getStateCall('http://127.0.0.1:1');
  if (global.gc) global.gc();
  await assert.rejects(pending, { code: 'GenericFailure' });
});

test('calls of a worker thread that ends before they settle are dropped; the host goes on',
  kCallLimit, async (t) => {
    // The node holds its replies until the worker is gone, then answers everything at once.
    const held = [];
    let release = false;
    const reply = (res) => res.end('{"result":1}');
    const server = http.createServer((req, res) => {
      req.resume();
      req.on('end', () => (release ? reply(res) : held.push(res)));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    t.after(() => server.close());
    const url = `http://127.0.0.1:${server.address().port}`;
    // The module the worker loads is loaded here too: its runtime outlives the worker.
    const { WalletManager } = native.shipped();
    const kCalls = 8;
    const worker = new Worker(`
      const { WalletManager } = require(${JSON.stringify(path.join(native.dir, 'veltor_native.node'))});
      const wm = new WalletManager();
      for (let i = 0; i < ${kCalls}; i++) wm.getStateCall(${JSON.stringify(url)}).catch(() => {});
    `, { eval: true });
    while (held.length < kCalls) await new Promise((resolve) => setTimeout(resolve, 10));
    await worker.terminate();
    release = true;
    // Each call ends once the client has read its reply and closed the connection.
    await Promise.all(held.map((res) => new Promise((resolve) => {
      res.socket.on('close', resolve);
      reply(res);
    })));
    assert.strictEqual(await new WalletManager().getStateCall(url), '{"state":1,"success":true}');
  });
