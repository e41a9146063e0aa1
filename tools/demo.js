#!/usr/bin/env node
'use strict';
// The module's main job, shown step by step: a stand-in node on a free loopback port, the demo
// keys derived from a fixed phrase, and a transaction built and proved through buildTransaction.
// VELTOR_NATIVE_DIR names the directory of the built module (default: build/release/veltor_native).
const http = require('node:http');
const path = require('node:path');

const dir = process.env.VELTOR_NATIVE_DIR ??
  path.join(__dirname, '..', 'build', 'release', 'veltor_native');
const { WalletManager, SimpleTransactionBuilder } = require(path.join(dir, 'veltor_native.node'));

const kPhrase = ('abandon '.repeat(17) + 'agent').split(' ');

// Answers the node calls that buildTransaction makes, and logs each one.
function startNode() {
  const state = { height: 1, tipHash: '00', network: 'main', walletBalance: ['0', '0', '0', '0'] };
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const { id, method } = JSON.parse(Buffer.concat(chunks).toString());
      console.log(`  node: ${method}`);
      const reply = method === 'node_getState' ? { jsonrpc: '2.0', id, result: { state } }
        : { jsonrpc: '2.0', id, error: { code: -32601, message: `${method} is not served` } };
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify(reply));
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function main() {
  const server = await startNode();
  const url = `http://127.0.0.1:${server.address().port}`;
  console.log(`1. stand-in node on ${url}`);
  try {
    const keys = JSON.parse(new WalletManager().generateKeysFromSeed(kPhrase));
    console.log(`2. demo keys: receiver ${keys.receiver_identifier}`);
    console.log('3. buildTransaction');
    const started = process.hrtime.bigint();
    const result = await new SimpleTransactionBuilder().buildTransaction(
      url, keys.spending_key_hex, [], 0, [], [], '0');
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    const { transaction } = JSON.parse(result);
    console.log(`4. proved in ${seconds.toFixed(2)} s: ${transaction.length / 2 - 1} bytes`);
  } finally {
    server.close();
  }
}

main().catch((e) => {
  console.error(`demo failed: ${e.message}${e.code ? ` (${e.code})` : ''}`);
  process.exitCode = 1;
});
