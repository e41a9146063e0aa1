'use strict';
// A stand-in node that holds a chain state of the module's making (the test build's
// testChainState): one UTXO of the payer's keys in a mutator set that holds it. It answers the
// calls of a transaction build as a node would: the UTXO only to the payer's view key, its
// membership proof only for its addition record.
const { standInNode } = require('./stand_in_node');

// Fixed 18-word phrases (valid checksums): the demo's payer and payee.
const kPayerPhrase = ('fitness adjust all earth mystery change field way devote donkey hope ' +
  'gallery denial sauce survey transfer lunar predict').split(' ');
const kPayeePhrase = ('cake admit recycle bundle poverty medal process comfort empty slight fly ' +
  'turtle parade timber sorry hen used produce').split(' ');

// `testing` is the test build of the module, `payer` the keys of generateKeysFromSeed, `amount`
// the UTXO's coins as text; `log`, if given, is called with the method of each request.
// Resolves with { url, requests, close, state }.
async function chainNode(t, testing, payer, amount, log = null) {
  const state = JSON.parse(testing.testChainState(payer.spending_key_hex, amount));
  const answer = (method, params) => {
    switch (method) {
      case 'node_getState':
      case 'archival_getArchivalMutatorSet':
        return { result: state.results[method] };
      case 'wallet_getUtxosFromViewKey':
        return { result: params.viewKey === payer.view_key_hex ?
          state.results[method] : { utxos: [] } };
      case 'archival_generateUtxoWithProof':
        if (params.additionRecordHex === state.additionRecordHex) {
          return { result: state.results[method] };
        }
        return { error: { code: -32602, message: 'unknown UTXO' } };
      default:
        return { error: { code: -32601, message: 'Method not found' } };
    }
  };
  const node = await standInNode(t, (request) => {
    const { id, method, params } = JSON.parse(request.body);
    if (log) log(method);
    return { body: JSON.stringify({ jsonrpc: '2.0', id, ...answer(method, params) }) };
  });
  return { ...node, state };
}

module.exports = { chainNode, kPayerPhrase, kPayeePhrase };
