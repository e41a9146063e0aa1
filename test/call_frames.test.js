'use strict';
// The synchronous and asynchronous call frames, through the test build's entry points:
// panics become errors or rejections, the host goes on, the runtime is left behind cleanly.
const test = require('node:test');
const assert = require('node:assert');
const testing = require('./support/native').testing();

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

test('a panic inside an asynchronous body rejects its Promise; the next call succeeds', async () => {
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

test('bodies run with the runtime entered; the lock is held only while entering', async () => {
  idle();
  // (Whether the lock is free inside the task depends on how far the spawning call got.)
  assert.strictEqual(JSON.parse(await testing.testAsyncRuntimeState()).entered, true);
  idle();
});

test('an argument error of an asynchronous call is thrown, not rejected', () => {
  assert.throws(() => testing.testAsyncPanic(1, kResolve), { code: 'StringExpected' });
  assert.throws(() => testing.testAsyncPanic('x'), { code: 'NumberExpected' });
});

test('many calls at once each settle once, with their own result', async () => {
  const texts = Array.from({ length: 200 }, (_, i) => `call ${i}`);
  const settled = await Promise.allSettled(
    texts.map((t, i) => testing.testAsyncPanic(t, i % 2 ? kResolve : kFixed)));
  settled.forEach((s, i) => {
    if (i % 2) assert.deepStrictEqual(s, { status: 'fulfilled', value: texts[i] });
    else assert.strictEqual(s.reason.message, texts[i]);
  });
});

test('an instance stays alive while its call runs', async () => {
  const { WalletManager } = testing;
  const pending = new WalletManager().getStateCall('http://127.0.0.1:1');
  if (global.gc) global.gc();
  await assert.rejects(pending, { code: 'GenericFailure' });
});
