'use strict';
// The transaction build's node steps against a stand-in node: one membership-proof request per
// input in input order, then the archival mutator set; the first failure ends the steps.
const test = require('node:test');
const assert = require('node:assert');
const testing = require('./support/native').testing();
const { standInNode } = require('./support/stand_in_node');
const { kCallLimit } = require('./support/limits');

const rejectsWith = (promise, message) => assert.rejects(promise, (e) => {
  assert.strictEqual(e.code, 'GenericFailure');
  if (message instanceof RegExp) assert.match(e.message, message);
  else assert.strictEqual(e.message, message);
  return true;
});

// Little-endian hex of a u64.
const u64 = (n) => {
  let hex = '';
  for (let v = BigInt(n), i = 0; i < 8; i++, v >>= 8n) hex += (v & 0xffn).toString(16).padStart(2, '0');
  return hex;
};
// The digest text of five words.
const digest = (...words) => words.map(u64).join('');
const zero = digest(0, 0, 0, 0, 0);
// A membership proof with zero digests, an empty AOCL path, `leafIndex` and no chunks.
const proofHex = (leafIndex) => zero + zero + u64(0) + u64(leafIndex) + u64(0);
// An IncomingUtxo text; `coins` lists type-script digest texts.
const incoming = (n, coins = []) => JSON.stringify({
  utxo: { lock_script_hash: digest(n, 0, 0, 0, 0),
    coins: coins.map((t) => ({ type_script_hash: t, state: [] })) },
  sender_randomness: digest(0, n, 0, 0, 0),
  receiver_preimage: digest(0, 0, n, 0, 0),
  is_guesser_fee: false,
});
const kMutatorSet = { aocl: { leaf_count: 11, peaks: [digest(1, 2, 3, 4, 5)] },
  swbf_inactive: { leaf_count: 0, peaks: [] }, swbf_active: { sbf: [3] } };

// A node that answers proof request i with proofs[i] (a reply object) and the mutator-set
// request with `set`.
async function node(t, proofs, set = { result: { archivalMutatorSet: kMutatorSet } }) {
  let next = 0;
  return standInNode(t, (request) => {
    const { method } = JSON.parse(request.body);
    const reply = method === 'archival_generateUtxoWithProof' ? proofs[next++] : set;
    return { body: typeof reply === 'string' ? reply : JSON.stringify(reply) };
  });
}
const methods = (n) => n.requests.map((r) => JSON.parse(r.body).method);
const proofReply = (leafIndex) => ({ result: { msmpHex: '0x' + proofHex(leafIndex) } });

test('one proof request per input in input order, then the mutator set', kCallLimit, async (t) => {
  const n = await node(t, [proofReply(7), proofReply(9), proofReply(8)]);
  const summary = JSON.parse(await testing.testMembershipAndWitness(n.url,
    [incoming(1), incoming(2), incoming(1)]));
  assert.deepStrictEqual(methods(n), ['archival_generateUtxoWithProof',
    'archival_generateUtxoWithProof', 'archival_generateUtxoWithProof',
    'archival_getArchivalMutatorSet']);
  assert.deepStrictEqual(summary.aoclLeafIndices, [7, 9, 8]);
  assert.strictEqual(summary.aoclLeafCount, 11);
  const params = n.requests.slice(0, 3).map((r) => JSON.parse(r.body).params);
  assert.deepStrictEqual(params.map((p) => p.receiverPreimageHex),
    ['0x' + digest(0, 0, 1, 0, 0), '0x' + digest(0, 0, 2, 0, 0), '0x' + digest(0, 0, 1, 0, 0)]);
  assert.strictEqual(params[0].senderRandomnessHex, '0x' + digest(0, 1, 0, 0, 0));
  // The UTXO's binary form: its lock-script hash and no coins.
  assert.strictEqual(params[1].utxoHex, '0x' + digest(2, 0, 0, 0, 0) + u64(0));
  assert.match(params[0].additionRecordHex, /^0x[0-9a-f]{80}$/);
  assert.strictEqual(params[0].additionRecordHex, params[2].additionRecordHex);
  assert.notStrictEqual(params[0].additionRecordHex, params[1].additionRecordHex);
  for (const p of params) assert.strictEqual(p.maxSearchDepth, 1000);
  assert.deepStrictEqual(JSON.parse(n.requests[3].body).params, []);
  // The details add no announcement, no coinbase and no flag.
  assert.strictEqual(summary.announcements, 0);
  assert.strictEqual(summary.coinbase, null);
  assert.strictEqual(summary.flag, false);
  assert.strictEqual(summary.typeScripts, 1);
});

test('no inputs: no proof request, the mutator set is still fetched', kCallLimit, async (t) => {
  const n = await node(t, []);
  const summary = JSON.parse(await testing.testMembershipAndWitness(n.url, []));
  assert.deepStrictEqual(methods(n), ['archival_getArchivalMutatorSet']);
  assert.deepStrictEqual(summary.aoclLeafIndices, []);
});

test('the first failure ends the steps', kCallLimit, async (t) => {
  const cases = [
    [[proofReply(1), { error: { code: -1, message: 'unknown utxo' } }],
      'Node did not return msmp_hex', 2],
    [[{ result: { msmpHex: '0x0' } }], 'Invalid msmp_hex: Odd number of digits', 1],
    [[{ result: { msmpHex: 'xy' } }], "Invalid msmp_hex: Invalid character 'x' at position 0", 1],
    [[{ result: { msmpHex: proofHex(1).slice(0, -2) } }],
      'Failed to deserialize msmp: io error: unexpected end of file', 1],
    [[proofReply(1), '{'], /^Invalid JSON from node: ./, 2],
  ];
  for (const [proofs, message, requests] of cases) {
    const n = await node(t, proofs);
    await rejectsWith(testing.testMembershipAndWitness(n.url, [incoming(1), incoming(2), incoming(3)]),
      message);
    assert.deepStrictEqual(methods(n), Array(requests).fill('archival_generateUtxoWithProof'));
  }
});

test('"msmpHex" goes before "msmp_hex"', kCallLimit, async (t) => {
  const cases = [
    [{ msmp_hex: proofHex(4) }, 4],
    [{ msmpHex: proofHex(5), msmp_hex: proofHex(4) }, 5],
    [{ msmp_hex: proofHex(4), msmpHex: '0x0x' + proofHex(6) }, 6],
    [{ msmpHex: proofHex(7) + 'abcd' }, 7],
    [{ msmpHex: 5, msmp_hex: proofHex(4) }, 'Node did not return msmp_hex'],
    [{ msmpHex: null }, 'Node did not return msmp_hex'],
    [{ msmp_hex: [proofHex(4)] }, 'Node did not return msmp_hex'],
    [{}, 'Node did not return msmp_hex'],
  ];
  for (const [result, expected] of cases) {
    const n = await node(t, [{ result }]);
    const call = testing.testMembershipAndWitness(n.url, [incoming(1)]);
    if (typeof expected === 'string') await rejectsWith(call, expected);
    else assert.deepStrictEqual(JSON.parse(await call).aoclLeafIndices, [expected]);
  }
});

test('the mutator set in its forms, and what is refused', kCallLimit, async (t) => {
  const prefix = 'Failed to deserialize GetArchivalMutatorSetResponse: ';
  const peak = digest(1, 2, 3, 4, 5);
  const withAocl = (aocl) => `{"result":{"archivalMutatorSet":{"aocl":${aocl},` +
    '"swbf_inactive":{"leaf_count":0,"peaks":[]},"swbf_active":{"sbf":[3]}}}}';
  const cases = [
    [{ result: { archivalMutatorSet: kMutatorSet } }, 11],
    [{ result: [[[11, [peak]], [0, []], [[3]]]] }, 11],
    [{ result: { archivalMutatorSet: [kMutatorSet.aocl, [0, []], { sbf: [3], x: 1 }], y: 2 } }, 11],
    [`{"result":{"archivalMutatorSet":{"aocl":{"leaf_count":1,"leaf_count":12,"peaks":[]},` +
      '"swbf_inactive":[0,[]],"swbf_active":[[]]}}}', 12],
    [{ error: { code: -1, message: 'no archive' } },
      prefix + 'invalid type: null, expected struct GetArchivalMutatorSetResponse'],
    [{ result: { archivalMutatorSet: { aocl: kMutatorSet.aocl, swbf_inactive: [0, []] } } },
      prefix + 'missing field `swbf_active`'],
    [withAocl('{"leaf_count":-1,"peaks":[]}'), prefix + 'invalid value: integer `-1`, expected u64'],
    [withAocl('{"leaf_count":1.5,"peaks":[]}'), prefix + 'invalid type: floating point `1.5`, expected u64'],
    [withAocl('{"leaf_count":1e1,"peaks":[]}'), prefix + 'invalid type: floating point `10.0`, expected u64'],
    [withAocl(`{"leaf_count":1,"peaks":["${'ff'.repeat(8)}${'00'.repeat(32)}"]}`), new RegExp(`^${prefix}digest error`)],
    ['nope', /^Failed to parse RPC response: ./],
  ];
  for (const [set, expected] of cases) {
    const n = await node(t, [], set);
    const call = testing.testMembershipAndWitness(n.url, []);
    if (typeof expected === 'number') assert.strictEqual(JSON.parse(await call).aoclLeafCount, expected);
    else await rejectsWith(call, expected);
  }
});

test('a hostile node: a coin of an unknown type script rejects the call, the host goes on',
  kCallLimit, async (t) => {
    const n = await node(t, [proofReply(1), proofReply(2)]);
    await rejectsWith(testing.testMembershipAndWitness(n.url, [incoming(1, [digest(9, 9, 9, 9, 9)])]),
      'type script hash should be known.');
    const summary = JSON.parse(await testing.testMembershipAndWitness(n.url, [incoming(2)]));
    assert.deepStrictEqual(summary.aoclLeafIndices, [2]);
  });
