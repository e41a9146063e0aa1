'use strict';
// SimpleTransactionBuilder.buildTransaction: the synchronous contract, the order of its first
// steps and the settling of its Promise, against a stand-in node on the loopback address.
const test = require('node:test');
const assert = require('node:assert');
const { WalletManager, SimpleTransactionBuilder } = require('./support/native').shipped();
const { standInNode } = require('./support/stand_in_node');
const { kCallLimit } = require('./support/limits');

const wm = new WalletManager();
const builder = new SimpleTransactionBuilder();
// Nothing listens on port 1 of the loopback address.
const kUnreachable = 'http://127.0.0.1:1';
const kWords = ('abandon '.repeat(17) + 'agent').split(' ');
const keys = JSON.parse(wm.generateKeysFromSeed(kWords));

const rejectsWith = (promise, message) => assert.rejects(promise, (e) => {
  assert.ok(e instanceof Error);
  assert.strictEqual(e.code, 'GenericFailure');
  if (message instanceof RegExp) assert.match(e.message, message);
  else assert.strictEqual(e.message, message);
  return true;
});

// The node's state as the node reports it, for `network`.
const stateReply = (network) => ({ body: JSON.stringify({ jsonrpc: '2.0', id: 1, result: {
  state: { height: 7, tipHash: 'ab', network, walletBalance: ['0', '0', '0', '0'] } } }) });

test('argument errors are thrown before any Promise or node request', kCallLimit, async (t) => {
  const node = await standInNode(t, () => stateReply('main'));
  const args = (overrides) => {
    const a = [node.url, 'k', [], 0, [], [], '0'];
    for (const [i, v] of Object.entries(overrides)) a[i] = v;
    return a;
  };
  const cases = [
    ['six arguments', [node.url, 'k', [], 0, [], []], 'StringExpected'],
    ['no arguments', [], 'StringExpected'],
    ['numeric URL', args({ 0: 5 }), 'StringExpected'],
    ['key as an object', args({ 1: {} }), 'StringExpected'],
    ['records not an array', args({ 2: 'x' }), 'InvalidArg'],
    ['numeric record', args({ 2: ['00', 1] }), 'StringExpected'],
    ['start block as a BigInt', args({ 3: 5n }), 'NumberExpected'],
    ['start block as a string', args({ 3: '5' }), 'NumberExpected'],
    ['addresses missing', args({ 4: undefined }), 'InvalidArg'],
    ['numeric amount', args({ 4: ['a'], 5: [1] }), 'StringExpected'],
    ['numeric fee', args({ 6: 0 }), 'StringExpected'],
  ];
  for (const [name, a, code] of cases) {
    let returned;
    assert.throws(() => { returned = builder.buildTransaction(...a); },
      (e) => e instanceof Error && e.code === code, name);
    assert.strictEqual(returned, undefined, name);
  }
  const unwrap = 'Failed to unwrap exclusive reference of `SimpleTransactionBuilder` type from ' +
    'napi value';
  for (const self of [{}, wm, Object.create(SimpleTransactionBuilder.prototype)]) {
    assert.throws(() => builder.buildTransaction.call(self, ...args({})),
      { code: 'InvalidArg', message: unwrap });
  }
  // Give a stray request time to arrive before counting.
  await new Promise((resolve) => setImmediate(resolve));
  assert.strictEqual(node.requests.length, 0);
});

test('step 1 runs before step 2: the node call decides over a malformed key', kCallLimit, async () => {
  await rejectsWith(builder.buildTransaction(kUnreachable, 'zz', ['zz'], 0, ['x'], ['y'], 'z'),
    /^Failed to send RPC request: /);
});

test('the node state is read before the request is decoded', kCallLimit, async (t) => {
  const replies = [];
  const node = await standInNode(t, () => replies.shift());
  const call = (key) => builder.buildTransaction(node.url, key, [], 0, [], [], '0');
  const cases = [
    // The node call's own error, as that call made it.
    [{ body: 'not json' }, keys.spending_key_hex, /^Failed to parse RPC response: /],
    [{ body: '{"jsonrpc":"2.0","id":1,"error":{"code":-1,"message":"m"}}' }, keys.spending_key_hex,
      /^Failed to deserialize GetStateResponse: /],
    [stateReply('mainnet'), 'zz',
      "Failed to parse network: Failed to parse 'mainnet' as network"],
    [stateReply('main'), 'zz', /^Invalid hex: /],
    [stateReply('main'), '0x00', /^Failed to deserialize spending key: /],
  ];
  for (const [reply, key, message] of cases) {
    replies.push(reply);
    await rejectsWith(call(key), message);
  }
  assert.strictEqual(node.requests.length, cases.length);
  for (const r of node.requests) assert.strictEqual(JSON.parse(r.body).method, 'node_getState');
});

// A node that answers each method by replies[method] (a reply object, or a function of the
// request giving one).
async function nodeByMethod(t, replies) {
  return standInNode(t, (request) => {
    const reply = replies[JSON.parse(request.body).method];
    return typeof reply === 'function' ? reply(request) : reply;
  });
}
const methods = (node) => node.requests.map((r) => JSON.parse(r.body).method);
const utxoReply = (utxos) => ({ body: JSON.stringify({ jsonrpc: '2.0', id: 1,
  result: { utxos } }) });
const kRecord = '00'.repeat(40);

test('a well-formed request reaches the wallet UTXOs and stops at the first missing input',
  kCallLimit, async (t) => {
    const node = await nodeByMethod(t, { node_getState: stateReply('main'),
      wallet_getUtxosFromViewKey: utxoReply([]) });
    await rejectsWith(builder.buildTransaction(node.url, keys.spending_key_hex,
      ['0x' + kRecord], 12, [], [], '0'),
    `UTXO with addition_record 0x${kRecord} not found or already spent`);
    assert.deepStrictEqual(methods(node), ['node_getState', 'wallet_getUtxosFromViewKey']);
    const { params } = JSON.parse(node.requests[1].body);
    assert.deepStrictEqual(params, { maxSearchDepth: 1000, startBlock: 12,
      viewKey: keys.view_key_hex });
  });

test('the steps after the key stop at their own errors, in order', kCallLimit, async (t) => {
  let replies;
  const node = await nodeByMethod(t, { node_getState: stateReply('main'),
    wallet_getUtxosFromViewKey: () => replies.utxos,
    archival_getArchivalMutatorSet: () => replies.set });
  const cases = [
    // Step 4: the UTXO call's own error, then the reader's.
    ['utxo call fails', { utxos: { destroy: true } }, [], '0', /^Failed to send RPC request: /, 2],
    ['utxos not listed', { utxos: { body: '{"result":{}}' } }, [], '0',
      'UTXO response missing utxos field', 2],
    ['bad utxo', { utxos: utxoReply([{ utxo: 1 }]) }, [], '0',
      /^Failed to deserialize UTXO: /, 2],
    // Step 5: every requested record must be among the wallet's UTXOs.
    ['unknown input', { utxos: utxoReply([]) }, [kRecord], '0',
      `UTXO with addition_record ${kRecord} not found or already spent`, 2],
    // Step 6: the fee is not covered by no inputs.
    ['insufficient funds', { utxos: utxoReply([]) }, [], '1',
      'Insufficient funds: inputs=0.00000000, outputs+fee=1.00000000', 2],
    // Step 7 asks nothing for no inputs; step 8's reader decides.
    ['bad mutator set', { utxos: utxoReply([]), set: { body: '{"result":{"archivalMutatorSet":1}}' } },
      [], '0', /^Failed to deserialize GetArchivalMutatorSetResponse: /, 3],
  ];
  for (const [name, r, records, fee, message, calls] of cases) {
    replies = r;
    const before = node.requests.length;
    await rejectsWith(builder.buildTransaction(node.url, keys.spending_key_hex, records, 0, [], [],
      fee), message);
    assert.deepStrictEqual(methods(node).slice(before), ['node_getState',
      'wallet_getUtxosFromViewKey', 'archival_getArchivalMutatorSet'].slice(0, calls), name);
  }
});

test('start block: a fraction is dropped, NaN and the infinities are 0', kCallLimit, async (t) => {
  const node = await nodeByMethod(t, { node_getState: stateReply('main'),
    wallet_getUtxosFromViewKey: utxoReply([]) });
  const cases = [[12.9, 12], [-3.7, -3], [NaN, 0], [Infinity, 0], [-Infinity, 0]];
  for (const [startBlock, sent] of cases) {
    const before = node.requests.length;
    const promise = builder.buildTransaction(node.url, keys.spending_key_hex, ['0x' + kRecord],
      startBlock, [], [], '0');
    assert.ok(promise instanceof Promise);
    await rejectsWith(promise, /not found or already spent$/);
    const [, utxoCall] = node.requests.slice(before);
    assert.strictEqual(JSON.parse(utxoCall.body).params.startBlock, sent, String(startBlock));
  }
});

test('an eighth argument is ignored and instances are alike', kCallLimit, async () => {
  const promise = new SimpleTransactionBuilder('ignored').buildTransaction(
    kUnreachable, 'k', [], 0, [], [], '0', 'eighth');
  await rejectsWith(promise, /^Failed to send RPC request: /);
});

test('two calls started at once on one instance both settle', kCallLimit, async (t) => {
  const node = await standInNode(t, () => stateReply('main'));
  const results = await Promise.allSettled([
    builder.buildTransaction(node.url, 'zz', [], 0, [], [], '0'),
    builder.buildTransaction(kUnreachable, 'zz', [], 0, [], [], '0'),
  ]);
  assert.deepStrictEqual(results.map((r) => r.status), ['rejected', 'rejected']);
  assert.match(results[0].reason.message, /^Invalid hex: /);
  assert.match(results[1].reason.message, /^Failed to send RPC request: /);
  for (const r of results) assert.strictEqual(r.reason.code, 'GenericFailure');
});
