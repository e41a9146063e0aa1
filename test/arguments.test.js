'use strict';
// How arguments are read and converted, and how their failures are thrown.
const test = require('node:test');
const assert = require('node:assert');
const { WalletManager, SimpleTransactionBuilder } = require('./support/native').shipped();

const wm = new WalletManager();
const throwsWith = (call, code, message) => {
  assert.throws(call, (e) => {
    assert.ok(e instanceof Error);
    assert.strictEqual(e.code, code);
    if (message instanceof RegExp) assert.match(e.message, message);
    else if (message !== undefined) assert.strictEqual(e.message, message);
    return true;
  });
};

test('a string argument accepts strings only and names what it got', () => {
  const cases = [
    [[], /Undefined/],
    [[5], /\b5\b/],
    [[1.5], /1\.5/],
    [[true], /true/],
    [[10n], /\b10\b/],
    [[null], /Null/],
    [[Symbol('s')], /Symbol/],
    [[{ a: 1 }], /Object \{"a":1\}/],
    [[[1, 'x']], /Object \[1,"x"\]/],
    [[function named() {}], /function named\(\.\.\) /],
    [[() => {}], /function \(\.\.\) /],
  ];
  for (const [args, message] of cases) {
    throwsWith(() => wm.buildGetUtxoCreationBlockRequest(...args), 'StringExpected', message);
  }
  // A value whose JSON form cannot be written is still named, and nothing stays pending.
  const cyclic = {};
  cyclic.self = cyclic;
  throwsWith(() => wm.buildGetUtxoCreationBlockRequest(cyclic), 'StringExpected', /Object/);
  throwsWith(() => wm.buildGetUtxoCreationBlockRequest({ toJSON() { throw new Error('x'); } }),
    'StringExpected', /Object/);
});

test('a value given in place of a secret text is named without its content', () => {
  const builder = new SimpleTransactionBuilder();
  const words = ['fitness', 'adjust', 'all', 'earth', 'mystery', 'change'];
  const key = Buffer.from('c0ffee0123456789', 'hex');
  // The phrase's words, and the key of each method that reads one.
  const slots = [
    (v) => wm.generateKeysFromSeed([v]),
    (v) => wm.spendingKeyToViewKeyHex(v),
    (v) => wm.createLockScriptAndWitness(v),
    (v) => builder.buildTransaction('u', v, [], 0, [], [], '0'),
  ];
  const values = [
    [words, 'Expected a String, got Object'],
    [key, 'Expected a String, got Object'],
    [new String('fitness adjust'), 'Expected a String, got Object'],
    [BigInt('0xc0ffee0123456789'), 'Expected a String, got BigInt'],
  ];
  for (const call of slots) {
    for (const [value, message] of values) throwsWith(() => call(value), 'StringExpected', message);
  }
  // Values that cannot hold a secret are still shown.
  throwsWith(() => wm.spendingKeyToViewKeyHex(5), 'StringExpected', /\b5\b/);
  throwsWith(() => wm.spendingKeyToViewKeyHex(true), 'StringExpected', /true/);
});

test('number and optional number arguments', () => {
  throwsWith(() => wm.buildGetUtxosRequest('v', '1', 2), 'NumberExpected', /String/);
  throwsWith(() => wm.buildGetUtxosRequest('v', 1), 'NumberExpected', /Undefined/);
  throwsWith(() => wm.buildGetUtxosRequest('v', 1, null), 'NumberExpected', /Null/);
  throwsWith(() => wm.buildGetUtxosRequest('v', 1, 2, '3'), 'NumberExpected', /String/);
  throwsWith(() => wm.buildGetUtxoCreationBlockRequest('a', 5n), 'NumberExpected', /BigInt/);
  // Arguments convert in order: the first failure is the one thrown.
  throwsWith(() => wm.buildGetUtxosRequest(1, 'x', 'y'), 'StringExpected');
});

test('a string array accepts arrays of strings only', () => {
  throwsWith(() => wm.generateKeysFromSeed('abandon'), 'InvalidArg',
    'Given napi value is not an array');
  throwsWith(() => wm.generateKeysFromSeed(), 'InvalidArg', 'Given napi value is not an array');
  throwsWith(() => wm.generateKeysFromSeed({ length: 1, 0: 'a' }), 'InvalidArg',
    'Given napi value is not an array');
  throwsWith(() => wm.generateKeysFromSeed(['a', 7]), 'StringExpected', /\b7\b/);
  const getterThrows = ['a'];
  Object.defineProperty(getterThrows, 1, { get() { throw new Error('from the getter'); } });
  // The getter's own exception is the one thrown.
  assert.throws(() => wm.generateKeysFromSeed(getterThrows), { message: 'from the getter' });
  // A sparse array's length promises nothing: its holes read as undefined.
  const sparse = ['a'];
  sparse.length = 2 ** 32 - 1;
  throwsWith(() => wm.generateKeysFromSeed(sparse), 'StringExpected', /Undefined/);
  throwsWith(() => new SimpleTransactionBuilder().buildTransaction('u', 'k', sparse, 0, [], [], '0'),
    'StringExpected', /Undefined/);
});

test('a method called on anything but an instance of its class', () => {
  const unwrap = (name) => `Failed to unwrap exclusive reference of \`${name}\` type from napi value`;
  const foreign = [{}, Object.create(WalletManager.prototype), new SimpleTransactionBuilder(), 7,
    undefined];
  for (const self of foreign) {
    throwsWith(() => WalletManager.prototype.getNetworkInfo.call(self), 'InvalidArg',
      unwrap('WalletManager'));
  }
  throwsWith(() => SimpleTransactionBuilder.prototype.buildTransaction.call(wm), 'InvalidArg',
    unwrap('SimpleTransactionBuilder'));
  // The instance check comes before the arguments.
  throwsWith(() => WalletManager.prototype.spendingKeyToViewKeyHex.call({}, 5), 'InvalidArg',
    unwrap('WalletManager'));
});

test('an asynchronous method throws its argument errors before any Promise exists', () => {
  const cases = [
    [() => wm.getStateCall(5), 'StringExpected'],
    [() => wm.getStateCall(), 'StringExpected'],
    [() => wm.getUtxosFromViewKeyCall('http://127.0.0.1:1', 'v', 'x'), 'NumberExpected'],
    [() => wm.getUtxoCreationBlockCall('http://127.0.0.1:1', 'a', 'x'), 'NumberExpected'],
    [() => wm.getAdditionRecordsFromViewKeyCall('u', 'v', 1, null), 'NumberExpected'],
    [() => wm.generateUtxoWithProofCall('u', 'a', 'b', 'c', 'd', 1000), 'StringExpected'],
    [() => wm.getChainHeightCall.call({}, 'u'), 'InvalidArg'],
    [() => new SimpleTransactionBuilder().buildTransaction('u', 'k', 'not an array'),
      'InvalidArg'],
  ];
  for (const [call, code] of cases) throwsWith(call, code);
});
