'use strict';
// WalletManager's key methods, with phrases built here from fixed entropy.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { WalletManager } = require('./support/native').shipped();

const wm = new WalletManager();
const kWords = fs.readFileSync(path.join(__dirname, '..', 'veltor_native', 'bip39', 'english.txt'),
  'utf8').trim().split('\n');

// The phrase of `entropy`: its bits and the top bits of its SHA-256, 11 bits a word.
function phrase(entropy) {
  const checksumBits = entropy.length / 4;
  const hash = crypto.createHash('sha256').update(entropy).digest();
  let bits = [...entropy].map((b) => b.toString(2).padStart(8, '0')).join('');
  bits += hash[0].toString(2).padStart(8, '0').slice(0, checksumBits);
  return bits.match(/.{11}/g).map((b) => kWords[parseInt(b, 2)]);
}
const entropy = (n, seed) => Buffer.from(Array.from({ length: n }, (_, i) => (seed * 31 + i * 97) & 0xff));
const errorText = (message) => JSON.stringify({ error: `Invalid seed phrase: ${message}` });

test('an 18-word phrase gives the keys in key order', () => {
  const words = phrase(entropy(24, 1));
  assert.strictEqual(words.length, 18);
  const text = wm.generateKeysFromSeed(words);
  const keys = JSON.parse(text);
  assert.deepStrictEqual(Object.keys(keys),
    ['receiver_identifier', 'spending_key_hex', 'success', 'view_key_hex']);
  assert.strictEqual(text, JSON.stringify(keys));
  assert.strictEqual(keys.success, true);
  assert.match(keys.receiver_identifier, /^0x[0-9a-f]{16}$/);
  assert.match(keys.spending_key_hex, /^0x00000000[0-9a-f]{80}$/);
  assert.match(keys.view_key_hex, /^0x[0-9a-f]{240}$/);
  // Another phrase, other keys; the same phrase, the same keys.
  assert.notStrictEqual(wm.generateKeysFromSeed(phrase(entropy(24, 2))), text);
  assert.strictEqual(wm.generateKeysFromSeed(words), text);
});

test('the key seed of a phrase: a known answer from an independent derivation', () => {
  const words = ('audit vapor excuse note pledge rough bundle start regular burden reveal theme ' +
    'bachelor bag speed print guess select').split(' ');
  assert.strictEqual(JSON.parse(wm.generateKeysFromSeed(words)).spending_key_hex,
    '0x000000007e08583a62f7d2c7088a714ca0146f5ec63ad2ffdbb4641f3083e60c9893c02df3ab803f26ade5c8');
});

test('the same words however split, spaced or normalised', () => {
  const words = phrase(entropy(24, 3));
  const expected = wm.generateKeysFromSeed(words);
  const variants = [
    [words.join(' ')],
    [words.slice(0, 5).join('\t'), ` ${words.slice(5, 12).join('   ')} `, words.slice(12).join('\n')],
    [words.join('\u00a0\u3000')],
    ['', ...words, ' '],
    words.flatMap((w) => [w, '', ' ', '']),
    [words.map((w) => w.replace(/./g, (c) => String.fromCharCode(c.charCodeAt(0) + 0xfee0))).join(' ')],
  ];
  for (const v of variants) assert.strictEqual(wm.generateKeysFromSeed(v), expected, v.join('|'));
});

test('every word count of the table; only 18 words make keys', () => {
  for (const [bytes, count] of [[16, 12], [20, 15], [28, 21], [32, 24]]) {
    const words = phrase(entropy(bytes, count));
    assert.strictEqual(words.length, count);
    assert.strictEqual(wm.generateKeysFromSeed(words), errorText('could not convert slice to array'));
  }
  const eighteen = phrase(entropy(24, 4));
  assert.strictEqual(wm.generateKeysFromSeed(eighteen.slice(0, 17)),
    errorText('invalid number of words in phrase: 17'));
  assert.strictEqual(wm.generateKeysFromSeed([]), errorText('invalid word in phrase'));
  assert.strictEqual(wm.generateKeysFromSeed([...eighteen.slice(0, 17), 'notaword']),
    errorText('invalid word in phrase'));
  assert.strictEqual(wm.generateKeysFromSeed(eighteen.map((w, i) => (i === 3 ? w.toUpperCase() : w))),
    errorText('invalid word in phrase'));
  // A wrong last word: the checksum no longer matches.
  const last = kWords[(kWords.indexOf(eighteen[17]) + 1) % 2048];
  assert.strictEqual(wm.generateKeysFromSeed([...eighteen.slice(0, 17), last]),
    errorText('invalid checksum'));
  // Entropy words at or above p still give keys.
  assert.strictEqual(JSON.parse(wm.generateKeysFromSeed(phrase(Buffer.alloc(24, 0xff)))).success, true);
});

test('the seed alone and the spending-key form give the same lock script and view key', () => {
  const keys = JSON.parse(wm.generateKeysFromSeed(phrase(entropy(24, 5))));
  const seedOnly = `0x${keys.spending_key_hex.slice(10)}`;
  for (const key of [keys.spending_key_hex, seedOnly, `0x0x${seedOnly.slice(2)}`,
    seedOnly.toUpperCase().replace('0X', '0x')]) {
    assert.strictEqual(wm.spendingKeyToViewKeyHex(key), keys.view_key_hex, key);
  }
  const lock = JSON.parse(wm.createLockScriptAndWitness(keys.spending_key_hex));
  assert.deepStrictEqual(Object.keys(lock), ['lock_script_and_witness_hex', 'success']);
  assert.match(lock.lock_script_and_witness_hex, /^0x[0-9a-f]+$/);
  assert.strictEqual(wm.createLockScriptAndWitness(seedOnly), JSON.stringify(lock));
});

test('hex and length errors: returned by one method, thrown by the other', () => {
  const seed = 'ab'.repeat(40);
  const cases = [
    [`0X${seed}`, "Invalid character 'X' at position 1", 'Invalid hex: ', 'Invalid spending key hex: '],
    [`0x${seed}z`, 'Odd number of digits', 'Invalid hex: ', 'Invalid spending key hex: '],
    [`0x${seed.slice(2)}`, 'io error: unexpected end of file', 'Failed to deserialize spending key: ',
      'Failed to deserialize spending key: '],
  ];
  for (const [key, cause, returnedPrefix, thrownPrefix] of cases) {
    assert.strictEqual(wm.createLockScriptAndWitness(key), JSON.stringify({ error: returnedPrefix + cause }));
    assert.throws(() => wm.spendingKeyToViewKeyHex(key),
      { code: 'GenericFailure', message: thrownPrefix + cause });
  }
  assert.throws(() => wm.spendingKeyToViewKeyHex(), { code: 'StringExpected' });
  assert.throws(() => wm.spendingKeyToViewKeyHex(5), { code: 'StringExpected', message: /\b5\b/ });
});
