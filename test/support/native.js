// Loads the modules that the build produced: the shipped one and its test build.
// VELTOR_NATIVE_DIR names the directory (default: build/release/veltor_native).
'use strict';
const path = require('node:path');

const dir = process.env.VELTOR_NATIVE_DIR ??
  path.join(__dirname, '..', '..', 'build', 'release', 'veltor_native');

module.exports = {
  dir,
  shipped: () => require(path.join(dir, 'veltor_native.node')),
  testing: () => require(path.join(dir, 'veltor_native_testing.node')),
};
