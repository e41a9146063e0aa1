'use strict';
// The module's surface: exports, classes and their prototypes, the module functions.
const test = require('node:test');
const assert = require('node:assert');
const native = require('./support/native');

const shipped = native.shipped();

const kWalletManagerMethods = [
  'buildChainHeaderRequest', 'buildChainHeightRequest', 'buildGetUtxoCreationBlockRequest',
  'buildGetUtxosRequest', 'buildTestRpcRequest', 'createLockScriptAndWitness',
  'generateKeysFromSeed', 'generateUtxoWithProofCall', 'getAdditionRecordsFromViewKeyCall',
  'getArchivalMutatorSet', 'getChainHeightCall', 'getNetworkInfo', 'getStateCall',
  'getUtxoCreationBlockCall', 'getUtxosFromViewKeyCall', 'spendingKeyToViewKeyHex',
  'submitTransactionCall',
];

test('the shipped module exports the functions and classes in registration order', () => {
  assert.deepStrictEqual(Object.keys(shipped),
    ['initNativeModule', 'getVersion', 'WalletManager', 'SimpleTransactionBuilder']);
  // Linux: no VM self-test, and nothing of the test build.
  assert.strictEqual(shipped.quickVmTest, undefined);
  for (const name of Object.keys(native.testing())) {
    if (name.startsWith('test')) assert.strictEqual(shipped[name], undefined, name);
  }
});

test('classes carry their names and their methods in registration order', () => {
  const cases = [
    [shipped.WalletManager, 'WalletManager', kWalletManagerMethods],
    [shipped.SimpleTransactionBuilder, 'SimpleTransactionBuilder', ['buildTransaction']],
  ];
  for (const [cls, name, methods] of cases) {
    assert.strictEqual(cls.name, name);
    const proto = cls.prototype;
    assert.deepStrictEqual(Object.getOwnPropertyNames(proto).filter((n) => n !== 'constructor'),
      methods);
    assert.deepStrictEqual(Object.keys(proto), methods);  // all enumerable
    for (const m of methods) {
      const d = Object.getOwnPropertyDescriptor(proto, m);
      assert.strictEqual(typeof d.value, 'function', m);
      assert.deepStrictEqual([d.writable, d.enumerable, d.configurable], [true, true, true], m);
    }
    assert.strictEqual(proto.constructor, cls);
  }
});

test('methods can be reassigned and deleted', () => {
  // A class of its own per environment would be needed to keep this from leaking; restore.
  const proto = shipped.WalletManager.prototype;
  const original = proto.getNetworkInfo;
  proto.getNetworkInfo = () => 'replaced';
  assert.strictEqual(new shipped.WalletManager().getNetworkInfo(), 'replaced');
  assert.ok(delete proto.getNetworkInfo);
  assert.strictEqual(proto.getNetworkInfo, undefined);
  proto.getNetworkInfo = original;
  assert.ok(new shipped.WalletManager().getNetworkInfo().startsWith('{"description"'));
});

test('module functions return their fixed texts, whatever they are given', () => {
  const cases = [
    [() => shipped.initNativeModule(), '\u{1F30A} Veltor Orvik VM Module - Ready!'],
    [() => shipped.getVersion(), '0.1.0'],
    [() => shipped.getVersion(1, 'two', {}), '0.1.0'],
    [() => shipped.initNativeModule.call(42, null), '\u{1F30A} Veltor Orvik VM Module - Ready!'],
  ];
  for (const [call, text] of cases) assert.strictEqual(call(), text);
});

test('the VM self-test of the test build adds on the VM', () => {
  assert.strictEqual(native.testing().quickVmTest(), '\u2705 Quick Test: 10 + 20 = 30');
});

test('constructors ignore their arguments; instances are distinct', () => {
  const a = new shipped.WalletManager(1, 'x', [2]);
  const b = new shipped.WalletManager();
  assert.ok(a instanceof shipped.WalletManager);
  assert.notStrictEqual(a, b);
  assert.ok(new shipped.SimpleTransactionBuilder('ignored') instanceof
    shipped.SimpleTransactionBuilder);
});

test('a class called without new is a TypeError and leaves its receiver bare', () => {
  const cases = [
    [shipped.WalletManager, 'getNetworkInfo', []],
    [shipped.SimpleTransactionBuilder, 'buildTransaction', ['http://127.0.0.1:1', 'k', [], 0, [],
      [], '0']],
  ];
  for (const [cls, method, args] of cases) {
    const message = `Class constructor ${cls.name} cannot be invoked without 'new'`;
    for (const self of [undefined, {}]) {
      const receiver = self ?? globalThis;
      assert.throws(() => cls.call(self), (e) => e instanceof TypeError && e.message === message,
        cls.name);
      // Nothing was attached: the receiver is no instance to the methods.
      assert.throws(() => cls.prototype[method].call(receiver, ...args), {
        code: 'InvalidArg',
        message: `Failed to unwrap exclusive reference of \`${cls.name}\` type from napi value`,
      });
    }
    assert.ok(new cls() instanceof cls);
  }
});
