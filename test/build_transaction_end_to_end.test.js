'use strict';
// buildTransaction end to end: one input of the payer's, a payment and the change, built and
// proven against a stand-in node that holds a consistent chain state; every proof of the
// collection checked by the tests' verifier against the claims the collection implies. One
// build per run: proving takes tens of seconds.
const test = require('node:test');
const assert = require('node:assert');
const native = require('./support/native');
const { chainNode, kPayerPhrase, kPayeePhrase } = require('./support/chain_node');
const { kCallLimit, kProvingLimit } = require('./support/limits');

const { WalletManager, SimpleTransactionBuilder } = native.shipped();
const testing = native.testing();
const wm = new WalletManager();
const payer = JSON.parse(wm.generateKeysFromSeed(kPayerPhrase));
const payee = JSON.parse(wm.generateKeysFromSeed(kPayeePhrase));

const kValidityPrograms = ['RemovalRecordsIntegrity', 'CollectLockScripts', 'KernelToOutputs',
  'CollectTypeScripts'];

test('one input, a payment and the change: proven, and every proof verifies', kProvingLimit, async (t) => {
  assert.strictEqual(payer.success, true);
  const node = await chainNode(t, testing, payer, '10');
  const payeeAddress = testing.testReceivingAddress(payee.spending_key_hex);
  const result = JSON.parse(await new SimpleTransactionBuilder().buildTransaction(node.url,
    payer.spending_key_hex, [node.state.additionRecordHex], 0, [payeeAddress], ['3.5'], '0.25'));
  assert.strictEqual(result.success, true);
  assert.match(result.transaction, /^0x[0-9a-f]+$/);
  assert.strictEqual(result.transaction.length % 2, 0);
  assert.deepStrictEqual(node.requests.map((r) => JSON.parse(r.body).method), ['node_getState',
    'wallet_getUtxosFromViewKey', 'archival_generateUtxoWithProof',
    'archival_getArchivalMutatorSet']);

  const check = JSON.parse(await testing.testCheckTransaction(result.transaction));
  assert.deepStrictEqual(check.verdicts, [...kValidityPrograms, 'lock script 0', 'type script 0']
    .map((name) => ({ name, rejection: '' })));
  // The kernel: the one input, the payment then the change, each announced to its receiver
  // (key type 79: a generation address), the fee, against the node's mutator set.
  assert.deepStrictEqual(check.kernel, {
    inputs: 1,
    outputs: 2,
    announcements: [[79, payee.receiver_identifier], [79, payer.receiver_identifier]],
    fee: '0.25000000',
    coinbase: null,
    mutatorSetHash: node.state.mutatorSetHash,
    flag: false,
    mastHashMatches: true,
  });

  await t.test('one flipped byte fails exactly the proofs whose claim it touches', async () => {
    const bytes = Buffer.from(result.transaction.slice(2), 'hex');
    // The collection ends with the kernel's MAST hash, the salted inputs' and outputs' hashes
    // (40 bytes each) and the flag's MAST path (a count and 3 digests).
    const tail = (n) => bytes.length - 128 - 40 * n;
    const cases = [
      // [what, byte offset, rejected: RRI, CLS, K2O, CTS, lock script, type script]
      ['an element of the RemovalRecordsIntegrity proof', check.proofOffsets[0] + 8 * 11,
        [true, false, false, false, false, false]],
      ['the kernel MAST hash', tail(3), [true, false, true, false, true, true]],
      ['the salted inputs hash', tail(2), [true, true, false, true, false, true]],
      ['the salted outputs hash', tail(1), [false, false, true, true, false, true]],
    ];
    for (const [what, offset, rejected] of cases) {
      const tampered = Buffer.from(bytes);
      tampered[offset] ^= 1;
      const c = JSON.parse(await testing.testCheckTransaction('0x' + tampered.toString('hex')));
      assert.deepStrictEqual(c.verdicts.map((v) => v.rejection !== ''), rejected, what);
      assert.strictEqual(c.kernel.mastHashMatches, offset !== tail(3), what);
    }
  });
});

test('the stand-in node answers only the payer, and only for its UTXO', kCallLimit, async (t) => {
  const node = await chainNode(t, testing, payer, '10');
  const build = (keys, records, amounts, fee) => new SimpleTransactionBuilder().buildTransaction(
    node.url, keys.spending_key_hex, records, 0, [], amounts, fee);
  const rejects = (promise, message) => assert.rejects(promise, (e) => {
    assert.strictEqual(e.code, 'GenericFailure');
    assert.strictEqual(e.message, message);
    return true;
  });
  // The payee's view key finds nothing.
  await rejects(build(payee, [node.state.additionRecordHex], [], '0'),
    `UTXO with addition_record ${node.state.additionRecordHex} not found or already spent`);
  // The payer's UTXO does not cover a fee above its amount.
  await rejects(build(payer, [node.state.additionRecordHex], [], '10.5'),
    'Insufficient funds: inputs=10.00000000, outputs+fee=10.50000000');
});

test('the proof jobs of a build: just in time, the height limit 23, the prover\'s error as text',
  kCallLimit, async (t) => {
    // The build's own jobs with a stand-in prover: each still runs its program on the VM.
    const node = await chainNode(t, testing, payer, '10');
    const args = [node.url, payer.spending_key_hex, [node.state.additionRecordHex], 0,
      [testing.testReceivingAddress(payee.spending_key_hex)], ['3.5'], '0.25'];
    const { jobs, result } = JSON.parse(await testing.testBuildTransactionJobs(...args, -1));
    assert.deepStrictEqual(jobs, Array(kValidityPrograms.length + 2).fill(
      { caching: 'no_cache', limit: 23 }));
    assert.strictEqual(result.success, true);
    // The display text of the prover's error, not its debug form.
    await assert.rejects(testing.testBuildTransactionJobs(...args, 1), {
      code: 'GenericFailure',
      message: 'Failed to generate ProofCollection in-process: Proof generation failed: ' +
        'expected row of length 379 but got 378',
    });
  });
