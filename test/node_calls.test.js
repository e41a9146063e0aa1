'use strict';
// WalletManager's node calls against a stand-in node on the loopback address.
const test = require('node:test');
const assert = require('node:assert');
const { WalletManager } = require('./support/native').shipped();
const { standInNode } = require('./support/stand_in_node');
const { kCallLimit } = require('./support/limits');

const wm = new WalletManager();
const json = (value) => ({ body: typeof value === 'string' ? value : JSON.stringify(value) });
const rejectsWith = (promise, message) => assert.rejects(promise, (e) => {
  assert.strictEqual(e.code, 'GenericFailure');
  if (message instanceof RegExp) assert.match(e.message, message);
  else assert.strictEqual(e.message, message);
  return true;
});

test('each call sends its request and shapes the reply', kCallLimit, async (t) => {
  const cases = [
    [(u) => wm.getStateCall(u), '{"jsonrpc":"2.0","id":7,"result":{"b":1,"a":2}}',
      'node_getState', [], '{"state":{"a":2,"b":1},"success":true}'],
    [(u) => wm.getStateCall(u), '{"result":null}', 'node_getState', [],
      '{"state":null,"success":true}'],
    [(u) => wm.getStateCall(u), '{"error":null,"result":1}', 'node_getState', [],
      '{"error":null,"success":false}'],
    [(u) => wm.getStateCall(u), '{"error":{"code":-1,"message":"m"}}', 'node_getState', [],
      '{"error":{"code":-1,"message":"m"},"success":false}'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":42}}', 'chain_height', [],
      '{"chain_height":42,"success":true}'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":"42"}}', 'chain_height', [],
      '{"chain_height":42,"success":true}'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":"+42"}}', 'chain_height', [],
      '{"chain_height":42,"success":true}'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":18446744073709551615}}',
      'chain_height', [], '{"chain_height":18446744073709551615,"success":true}'],
    [(u) => wm.getUtxosFromViewKeyCall(u, 'vk', 3), '{"result":{"utxos":[],"x":1}}',
      'wallet_getUtxosFromViewKey', { maxSearchDepth: 1000, startBlock: 3, viewKey: 'vk' },
      '{"success":true,"utxos":[]}'],
    [(u) => wm.getUtxosFromViewKeyCall(u, '0xk', -1, 5), '{"result":{"utxos":[{"b":15e-1,"a":-0}]}}',
      'wallet_getUtxosFromViewKey', { maxSearchDepth: 5, startBlock: -1, viewKey: '0xk' },
      '{"success":true,"utxos":[{"a":0,"b":1.5}]}'],
    [(u) => wm.getAdditionRecordsFromViewKeyCall(u, 'vk', 1, undefined, 9), 'not json {',
      'wallet_getAdditionRecordsFromViewKey',
      { endBlock: null, maxSearchDepth: 9, startBlock: 1, viewKey: 'vk' }, 'not json {'],
    [(u) => wm.getAdditionRecordsFromViewKeyCall(u, 'vk', 1, 4, 9), '{"error": 1 }',
      'wallet_getAdditionRecordsFromViewKey',
      { endBlock: 4, maxSearchDepth: 9, startBlock: 1, viewKey: 'vk' }, '{"error": 1 }'],
    [(u) => wm.getUtxoCreationBlockCall(u, 'ar'),
      '{"result":{"error":null,"last_aocl_index_in_block":5,"num_outputs_in_block":2}}',
      'archival_getUtxoCreationBlock', { additionRecord: 'ar', maxSearchDepth: 1000 },
      '{"last_aocl_index_in_block":5,"num_outputs_in_block":2,"success":true}'],
    [(u) => wm.getUtxoCreationBlockCall(u, 'ar', 0), '{"result":{"error":"not found"}}',
      'archival_getUtxoCreationBlock', { additionRecord: 'ar', maxSearchDepth: 0 },
      '{"error":"not found","success":false}'],
    [(u) => wm.getArchivalMutatorSet(u), '{"result":{"z":[1,2],"a":{"d":"x","c":true}}}',
      'archival_getArchivalMutatorSet', [],
      '{"archival_mutator_set":{"a":{"c":true,"d":"x"},"z":[1,2]},"success":true}'],
    [(u) => wm.submitTransactionCall(u, '0xtx'), '{"result":null}',
      'mempool_submitTransaction', { transactionHex: '0xtx' }, '{"result":null,"success":true}'],
    [(u) => wm.generateUtxoWithProofCall(u, 'u', 'a', 's', 'r', ' 7 '), '{"result":"x"}',
      'archival_generateUtxoWithProof', { additionRecordHex: 'a', maxSearchDepth: 7,
        receiverPreimageHex: 'r', senderRandomnessHex: 's', utxoHex: 'u' }, '"x"'],
    [(u) => wm.generateUtxoWithProofCall(u, 'u', 'a', 's', 'r', '+7'), '5',
      'archival_generateUtxoWithProof', { additionRecordHex: 'a', maxSearchDepth: 7,
        receiverPreimageHex: 'r', senderRandomnessHex: 's', utxoHex: 'u' }, '5'],
    [(u) => wm.generateUtxoWithProofCall(u, 'u', 'a', 's', 'r', ''), '{"foo":1}',
      'archival_generateUtxoWithProof', { additionRecordHex: 'a', maxSearchDepth: null,
        receiverPreimageHex: 'r', senderRandomnessHex: 's', utxoHex: 'u' }, '{"foo":1}'],
    [(u) => wm.generateUtxoWithProofCall(u, 'u', 'a', 's', 'r', ' \u3000\t'),
      '{"result":{"msmpHex":"00"}}', 'archival_generateUtxoWithProof',
      { additionRecordHex: 'a', maxSearchDepth: null, receiverPreimageHex: 'r',
        senderRandomnessHex: 's', utxoHex: 'u' }, '{"msmpHex":"00"}'],
  ];
  for (const [call, reply, method, params, expected] of cases) {
    const node = await standInNode(t, () => json(reply));
    const text = await call(node.url);
    assert.strictEqual(text, expected, `${method} ${reply}`);
    assert.strictEqual(node.requests.length, 1);
    const request = JSON.parse(node.requests[0].body);
    assert.deepStrictEqual(request, { id: 1, jsonrpc: '2.0', method, params });
    // Compact, members in key order.
    assert.strictEqual(node.requests[0].body, JSON.stringify(request));
  }
});

test('numbers from a reply are rewritten as 64-bit integers or floating point', kCallLimit, async (t) => {
  const node = await standInNode(t,
    () => json('{"result":{"big":18446744073709551616,"neg":-9223372036854775808,"f":1.0,"e":2E3}}'));
  const state = JSON.parse(await wm.getStateCall(node.url)).state;
  assert.deepStrictEqual(Object.keys(state), ['big', 'e', 'f', 'neg']);
  assert.strictEqual(state.neg, -9223372036854775808);
  assert.strictEqual(state.big, 18446744073709551616);
});

test('replies that fail a call', kCallLimit, async (t) => {
  const cases = [
    [(u) => wm.getChainHeightCall(u), '{"result":null}', 'missing height'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":-1}}', 'missing height'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":1.5}}', 'missing height'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":true}}', 'missing height'],
    [(u) => wm.getChainHeightCall(u), '{"result":[]}', 'missing height'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":"0x2a"}}',
      'invalid height: invalid digit found in string'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":"-1"}}',
      'invalid height: invalid digit found in string'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":"+"}}',
      'invalid height: invalid digit found in string'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":" 1"}}',
      'invalid height: invalid digit found in string'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":""}}',
      'invalid height: cannot parse integer from empty string'],
    [(u) => wm.getChainHeightCall(u), '{"result":{"height":"18446744073709551616"}}',
      'invalid height: number too large to fit in target type'],
    [(u) => wm.getUtxosFromViewKeyCall(u, 'v', 0), '{"result":[]}',
      'UTXO response missing utxos field'],
    [(u) => wm.getUtxosFromViewKeyCall(u, 'v', 0), '{"result":{}}',
      'UTXO response missing utxos field'],
    [(u) => wm.getStateCall(u), '{}', 'RPC response missing result field'],
    [(u) => wm.getStateCall(u), '[1]', 'RPC response missing result field'],
    [(u) => wm.submitTransactionCall(u, 't'), '"result"', 'RPC response missing result field'],
    [(u) => wm.getStateCall(u), 'not json', /^Failed to parse RPC response: ./],
    [(u) => wm.getStateCall(u), '', /^Failed to parse RPC response: ./],
    [(u) => wm.getStateCall(u), '{"result":1} 2', /^Failed to parse RPC response: ./],
    [(u) => wm.getStateCall(u), '['.repeat(100000), /^Failed to parse RPC response: ./],
    [(u) => wm.generateUtxoWithProofCall(u, 'u', 'a', 's', 'r', '1'), '{',
      /^Invalid JSON from node: ./],
    // The reader's own text, without the JSON library's tag.
    [(u) => wm.getStateCall(u), '{"result":1e999}',
      "Failed to parse RPC response: number overflow parsing '1e999'"],
    [(u) => wm.generateUtxoWithProofCall(u, 'u', 'a', 's', 'r', '1'), '[1,]',
      'Invalid JSON from node: parse error at line 1, column 4: syntax error while parsing ' +
      "value - unexpected ']'; expected '[', '{', or a literal"],
  ];
  for (const [call, reply, message] of cases) {
    const node = await standInNode(t, () => json(reply));
    await rejectsWith(call(node.url), message);
  }
});

test('a creation-block result that is no block is a failure, not zero counts', kCallLimit, async (t) => {
  for (const result of ['"abc"', '{}', '{"last_aocl_index_in_block":5}',
    '{"last_aocl_index_in_block":-1,"num_outputs_in_block":2}',
    '{"last_aocl_index_in_block":5,"num_outputs_in_block":"2"}', '[5,2]', 'null']) {
    const node = await standInNode(t, () => json(`{"result":${result}}`));
    assert.strictEqual(await wm.getUtxoCreationBlockCall(node.url, 'a'),
      '{"error":"Invalid creation-block result from node","success":false}', result);
  }
});

test('a bad depth text rejects before anything is sent', kCallLimit, async (t) => {
  const cases = [['-1', 'invalid digit found in string'], ['7.0', 'invalid digit found in string'],
    ['1 2', 'invalid digit found in string'],
    ['18446744073709551616', 'number too large to fit in target type']];
  const node = await standInNode(t, () => json('{"result":1}'));
  for (const [depth, cause] of cases) {
    await rejectsWith(wm.generateUtxoWithProofCall(node.url, 'u', 'a', 's', 'r', depth),
      `Invalid max_search_depth: ${cause}`);
  }
  assert.strictEqual(node.requests.length, 0);
});

test('the request carries only the headers HTTP needs, and credentials as Basic', kCallLimit, async (t) => {
  const node = await standInNode(t, () => json('{"result":{"height":1}}'));
  await wm.getChainHeightCall(node.url);
  const headers = node.requests[0].headers;
  assert.deepStrictEqual(Object.keys(headers).sort(),
    ['accept', 'content-length', 'content-type', 'host']);
  assert.strictEqual(headers['content-type'], 'application/json');
  assert.strictEqual(headers.accept, '*/*');
  assert.strictEqual(node.requests[0].method, 'POST');

  const withCredentials = node.url.replace('http://', 'http://us%65r:pa%3Ass@');
  await wm.getChainHeightCall(`${withCredentials}/rpc?x=1`);
  const r = node.requests[1];
  assert.strictEqual(r.url, '/rpc?x=1');
  assert.strictEqual(r.headers.authorization,
    `Basic ${Buffer.from('user:pa:ss').toString('base64')}`);
  assert.deepStrictEqual(Object.keys(r.headers).sort(),
    ['accept', 'authorization', 'content-length', 'content-type', 'host']);
});

test('HTTP statuses are no failure of their own', kCallLimit, async (t) => {
  const node = await standInNode(t,
    () => ({ status: 500, body: '{"error":{"code":-32000,"message":"boom"}}' }));
  assert.strictEqual(await wm.getStateCall(node.url),
    '{"error":{"code":-32000,"message":"boom"},"success":false}');
  const notFound = await standInNode(t, () => ({ status: 404, body: 'Not Found' }));
  await rejectsWith(wm.getStateCall(notFound.url), /^Failed to parse RPC response: /);
});

test('exchanges that fail reject with the client text, never the credentials', kCallLimit, async (t) => {
  const closed = await standInNode(t, () => ({ destroy: true }));
  await rejectsWith(wm.getStateCall(closed.url), /^Failed to send RPC request: ./);
  const cases = ['file:///etc/passwd', 'ftp://127.0.0.1/x', 'relative/path', '', 'http//x',
    'http://user:s3cret@127.0.0.1:1/', 'https://user:s3cret@[::1]:1/'];
  for (const url of cases) {
    await assert.rejects(wm.getStateCall(url), (e) => {
      assert.strictEqual(e.code, 'GenericFailure');
      assert.match(e.message, /^Failed to send RPC request: ./);
      assert.ok(!e.message.includes('s3cret') && !e.message.includes('user'), e.message);
      return true;
    });
  }
});

test('a reply cut in the middle of its body fails while reading it', kCallLimit, async (t) => {
  const body = '{"jsonrpc":"2.0","id":1,"result":{"height":42}}';
  const node = await standInNode(t, () => ({ body, cut: 20 }));
  const remaining = `transfer closed with ${body.length - 20} bytes remaining to read`;
  const cases = [
    [(u) => wm.getChainHeightCall(u), 'chain_height'],
    [(u) => wm.generateUtxoWithProofCall(u, 'u', 'a', 's', 'r', '1'), 'generateUtxoWithProof'],
    // The call that returns the body as it came gets no part of one either.
    [(u) => wm.getAdditionRecordsFromViewKeyCall(u, 'vk', 1, 4, 9), 'getAdditionRecordsFromViewKey'],
  ];
  for (const [call, name] of cases) {
    await assert.rejects(call(node.url), (e) => {
      assert.strictEqual(e.code, 'GenericFailure', name);
      assert.strictEqual(e.message, `Failed to get response text: ${remaining}`, name);
      return true;
    });
  }
  assert.strictEqual(node.requests.length, cases.length);
});

test('a redirect is followed only to http or https', kCallLimit, async (t) => {
  const target = await standInNode(t, () => json('{"result":{"height":3}}'));
  const toHttp = await standInNode(t, () => ({ status: 307, headers: { location: target.url } }));
  assert.strictEqual(await wm.getChainHeightCall(toHttp.url), '{"chain_height":3,"success":true}');
  // Credentials stay with the host they were written for.
  const withCredentials = toHttp.url.replace('http://', 'http://user:pw@');
  assert.strictEqual(await wm.getChainHeightCall(withCredentials),
    '{"chain_height":3,"success":true}');
  assert.ok(toHttp.requests[1].headers.authorization);
  assert.strictEqual(target.requests[1].headers.authorization, undefined);
  const toFile = await standInNode(t,
    () => ({ status: 307, headers: { location: 'file:///etc/passwd' } }));
  await rejectsWith(wm.getChainHeightCall(toFile.url), /^Failed to send RPC request: ./);
});

test('a stalled node does not hold up a call to a live one', kCallLimit, async (t) => {
  const stalled = await standInNode(t, () => ({ hang: true }));
  const live = await standInNode(t, () => json('{"result":{"height":1}}'));
  // Ended by the stand-in closing its connections after the test.
  for (let i = 0; i < 4; ++i) wm.getStateCall(stalled.url).catch(() => {});
  while (stalled.requests.length < 4) await new Promise((r) => setTimeout(r, 5));
  assert.strictEqual(await wm.getChainHeightCall(live.url), '{"chain_height":1,"success":true}');
});

test('the same with a single runtime worker', { skip: process.env.VELTOR_RUNTIME_THREADS === '1' },
  () => {
    const env = { ...process.env, VELTOR_RUNTIME_THREADS: '1' };
    delete env.NODE_TEST_CONTEXT;  // a run of its own, reporting as usual
    const child = require('node:child_process').spawnSync(process.execPath,
      ['--test', '--test-reporter=tap', '--test-name-pattern=^a stalled node', __filename],
      { env, encoding: 'utf8', timeout: kCallLimit.timeout });
    assert.strictEqual(child.status, 0, child.stdout + child.stderr);
    assert.match(child.stdout, /# pass 1\b/);
  });
