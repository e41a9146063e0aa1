'use strict';
// Time limits of the tests that wait on the module's Promises (node calls, worker threads,
// proofs): a Promise that never settles fails its test by name instead of stalling the run.
// Far above what the tests take on a loaded machine; they catch hangs and measure nothing.
module.exports = {
  kCallLimit: { timeout: 60_000 },
  kProvingLimit: { timeout: 900_000 },
};
