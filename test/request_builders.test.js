'use strict';
// WalletManager's request builders and network description: the exact texts.
const test = require('node:test');
const assert = require('node:assert');
const { WalletManager } = require('./support/native').shipped();

const wm = new WalletManager();
const utxos = (params) =>
  `{"id":1,"jsonrpc":"2.0","method":"wallet_getUtxosFromViewKey","params":${params}}`;
const creation = (params) =>
  `{"id":1,"jsonrpc":"2.0","method":"archival_getUtxoCreationBlock","params":${params}}`;

test('builders write the exact request texts', () => {
  const cases = [
    [wm.buildTestRpcRequest(), '{"id":1,"jsonrpc":"2.0","method":"chain_height","params":{}}'],
    [wm.buildChainHeightRequest(), '{"id":1,"jsonrpc":"2.0","method":"chain_height","params":{}}'],
    [wm.buildChainHeaderRequest(), '{"id":1,"jsonrpc":"2.0","method":"chain_header","params":{}}'],
    [wm.buildGetUtxosRequest('abc', 0, 10),
      utxos('{"endBlock":10,"maxSearchDepth":1000,"startBlock":0,"viewKey":"abc"}')],
    [wm.buildGetUtxosRequest('abc', 0, 10, null),
      utxos('{"endBlock":10,"maxSearchDepth":1000,"startBlock":0,"viewKey":"abc"}')],
    [wm.buildGetUtxosRequest('abc', 0, 10, undefined),
      utxos('{"endBlock":10,"maxSearchDepth":1000,"startBlock":0,"viewKey":"abc"}')],
    [wm.buildGetUtxosRequest('abc', 0, 10, 0),
      utxos('{"endBlock":10,"maxSearchDepth":0,"startBlock":0,"viewKey":"abc"}')],
    // No range checks: negative values and an end before the start pass unchanged.
    [wm.buildGetUtxosRequest('k', -5, -9, -1),
      utxos('{"endBlock":-9,"maxSearchDepth":-1,"startBlock":-5,"viewKey":"k"}')],
    // The fraction is dropped.
    [wm.buildGetUtxosRequest('k', 1.9, -2.7, 1000.5),
      utxos('{"endBlock":-2,"maxSearchDepth":1000,"startBlock":1,"viewKey":"k"}')],
    // Texts are escaped, otherwise kept as given: no trimming, no 0x handling.
    [wm.buildGetUtxosRequest('0x"q\\ \t\u00e9', 0, 1),
      utxos('{"endBlock":1,"maxSearchDepth":1000,"startBlock":0,"viewKey":"0x\\"q\\\\ \\t\u00e9"}')],
    [wm.buildGetUtxosRequest('\u0001', 0, 1),
      utxos('{"endBlock":1,"maxSearchDepth":1000,"startBlock":0,"viewKey":"\\u0001"}')],
    [wm.buildGetUtxoCreationBlockRequest('0xAbC'),
      creation('{"additionRecord":"0xAbC","maxSearchDepth":1000}')],
    [wm.buildGetUtxoCreationBlockRequest(' r ', 3),
      creation('{"additionRecord":" r ","maxSearchDepth":3}')],
    [wm.getNetworkInfo(),
      '{"description":"Veltor Main Network","is_mainnet":true,"network":"Main","network_id":0}'],
  ];
  for (const [text, expected] of cases) assert.strictEqual(text, expected);
  assert.strictEqual(wm.getNetworkInfo(), wm.getNetworkInfo());
});

test('every request is one JSON-RPC 2.0 object with id 1', () => {
  for (const text of [wm.buildTestRpcRequest(), wm.buildGetUtxosRequest('v', 1, 2, 3)]) {
    const request = JSON.parse(text);
    assert.deepStrictEqual(Object.keys(request), ['id', 'jsonrpc', 'method', 'params']);
    assert.strictEqual(request.id, 1);
    assert.strictEqual(request.jsonrpc, '2.0');
  }
});
