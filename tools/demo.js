'use strict';
// The module's main job, end to end: a stand-in node on a free loopback port holds a chain
// state with one UTXO of the demo keys; the keys come from a fixed phrase; buildTransaction
// builds and proves a transaction that spends the UTXO to a payment and the change; the tests'
// verifier checks every proof. Exits non-zero on any failure.
const native = require('../test/support/native');
const { chainNode, kPayerPhrase, kPayeePhrase } = require('../test/support/chain_node');

const kAmount = '10';
const kPayment = '3.5';
const kFee = '0.25';

const step = (text) => console.log(`== ${text}`);
const seconds = (since) => `${((performance.now() - since) / 1000).toFixed(1)} s`;

async function main() {
  const { WalletManager, SimpleTransactionBuilder } = native.shipped();
  const testing = native.testing();

  step('keys from the demo phrases (generateKeysFromSeed)');
  const wm = new WalletManager();
  const payer = JSON.parse(wm.generateKeysFromSeed(kPayerPhrase));
  const payee = JSON.parse(wm.generateKeysFromSeed(kPayeePhrase));
  if (payer.success !== true || payee.success !== true) throw new Error('no keys from the phrases');
  console.log(`   payer receiver identifier ${payer.receiver_identifier}`);
  console.log(`   payee receiver identifier ${payee.receiver_identifier}`);
  const payeeAddress = testing.testReceivingAddress(payee.spending_key_hex);

  step(`stand-in node: a mutator set holding one UTXO of ${kAmount} coins of the payer`);
  let started = 0;
  const node = await chainNode(null, testing, payer, kAmount,
    (method) => console.log(`   node <- ${method} (${seconds(started)})`));
  try {
    console.log(`   listening at ${node.url}`);
    console.log(`   UTXO addition record ${node.state.additionRecordHex}`);

    step(`buildTransaction: ${kPayment} coins to the payee, fee ${kFee}, the change to the payer`);
    started = performance.now();
    const result = JSON.parse(await new SimpleTransactionBuilder().buildTransaction(node.url,
      payer.spending_key_hex, [node.state.additionRecordHex], 0, [payeeAddress], [kPayment],
      kFee));
    const proving = seconds(started);
    const size = (result.transaction.length - 2) / 2;
    console.log(`   built and proven in ${proving}: ${size} bytes (${(size / 1e6).toFixed(2)} MB)`);

    step('every proof of the collection, with the tests\' verifier');
    started = performance.now();
    const check = JSON.parse(await testing.testCheckTransaction(result.transaction));
    for (const v of check.verdicts) {
      console.log(`   ${v.name}: ${v.rejection === '' ? 'verified' : `REJECTED (${v.rejection})`}`);
    }
    const k = check.kernel;
    console.log(`   kernel: ${k.inputs} input, ${k.outputs} outputs, fee ${k.fee}, ` +
      `${k.mastHashMatches ? 'bound to' : 'NOT bound to'} the proofs (${seconds(started)})`);
    const ok = check.verdicts.every((v) => v.rejection === '') && k.mastHashMatches &&
      k.inputs === 1 && k.outputs === 2 && k.fee === '0.25000000' &&
      k.mutatorSetHash === node.state.mutatorSetHash;
    if (!ok) throw new Error('the transaction does not verify');
    step(`done: proving ${proving}, transaction ${size} bytes`);
  } finally {
    node.close();
  }
}

main().catch((e) => {
  console.error(`demo failed: ${e.message}${e.code ? ` (${e.code})` : ''}`);
  process.exitCode = 1;
});
