// End-to-end desktop sign-in: `account login` against a local OpenID Connect provider, with
// headless Chromium as the system browser, then `status` (which refreshes) and `logout`.
// Run twice: with the system keyring of tests/account/sso/with-keyring.sh (the token must not
// reach the settings store), and once more without a session bus (the owner-only fallback).
//
//   HOLDFAST_ACCOUNT_BIN=build/account/cli/holdfast-account node login.test.mjs
//   HOLDFAST_BIN=build/app/holdfast node login.test.mjs        (runs "holdfast account ...")
//
// Exits 77 (skipped) when the npm packages, the binary or Chromium are missing.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const SKIP = 77;
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const accountBin = process.env.HOLDFAST_ACCOUNT_BIN;
const holdfastBin = process.env.HOLDFAST_BIN;

// In CI a skip would hide an untested login behind a green run: there it fails instead.
function skip(why) {
  if (process.env.CI === 'true') {
    console.log(`FAILED: the login end-to-end test cannot run in CI: ${why}`);
    process.exit(1);
  }
  console.log(`SKIPPED: ${why}`);
  process.exit(SKIP);
}
if (!fs.existsSync(path.join(here, 'node_modules', 'oidc-provider'))) skip('npm packages missing: run tests/e2e/login/setup.sh');
if (!accountBin && !holdfastBin) skip('set HOLDFAST_ACCOUNT_BIN or HOLDFAST_BIN to the binary under test');
if (!fs.existsSync(accountBin || holdfastBin)) skip(`binary not found: ${accountBin || holdfastBin}`);
if (!fs.existsSync(chromiumPath)) skip(`no Chromium at ${chromiumPath} (Debian package chromium)`);

const { chromium } = await import('playwright-core');
const { default: WebSocket } = await import('ws');
const { startProvider, startRedirectPage, CLIENT_ID } = await import('./provider.mjs');

// ---- a small harness ------------------------------------------------------------------------

const results = [];
async function check(name, fn) {
  try {
    await fn();
    results.push([name, true]);
    console.log(`ok - ${name}`);
  } catch (e) {
    results.push([name, false]);
    console.log(`not ok - ${name}\n  ${String(e && e.stack || e).split('\n').join('\n  ')}`);
    throw e;
  }
}
function assert(cond, message) {
  if (!cond) throw new Error(message);
}

// One run of the account command, with its output kept line by line.
function runAccount(args, dataDir, env = process.env) {
  const bin = accountBin || holdfastBin;
  const argv = accountBin ? [...args, '--data-dir', dataDir] : ['account', ...args, '--data-dir', dataDir];
  const child = spawn(bin, argv, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...env, NO_COLOR: '1' } });
  const run = { stdout: '', stderr: '', waiters: [], code: null };
  const feed = (stream, key) => stream.on('data', (d) => {
    run[key] += d.toString('utf8');
    for (const w of [...run.waiters]) w();
  });
  feed(child.stdout, 'stdout');
  feed(child.stderr, 'stderr');
  run.exited = new Promise((resolve) => child.on('exit', (code) => { run.code = code; for (const w of run.waiters) w(); resolve(code); }));
  // Resolves with the first match of re in the stream, or rejects after timeoutMs.
  run.waitFor = (key, re, timeoutMs = 30000) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => { cleanup(); reject(new Error(`timed out waiting for ${re} in ${key}:\n${run[key]}\n--- stderr:\n${run.stderr}`)); }, timeoutMs);
    const test = () => {
      const m = re.exec(run[key]);
      if (m) { cleanup(); resolve(m); } else if (run.code !== null) { cleanup(); reject(new Error(`exited ${run.code} before ${re}:\n${run.stdout}\n--- stderr:\n${run.stderr}`)); }
    };
    const cleanup = () => { clearTimeout(timer); run.waiters = run.waiters.filter((w) => w !== test); };
    run.waiters.push(test);
    test();
  });
  run.kill = () => { if (run.code === null) child.kill('SIGKILL'); };
  return run;
}

// The token records the settings store holds, read from its files: the JSON text of a record
// is stored as it was written (SQLite keeps text uncompressed).
// What the settings store holds under the token key when the record is in the keyring.
const KEYRING_MARKER = 'secret-service:v1';
function settingsText(dataDir) {
  let text = '';
  for (const f of ['settings.db', 'settings.db-wal']) {
    const p = path.join(dataDir, f);
    if (fs.existsSync(p)) text += fs.readFileSync(p).toString('latin1');
  }
  return text;
}
function storedRecords(dataDir) {
  const found = [];
  for (const f of ['settings.db', 'settings.db-wal']) {
    const p = path.join(dataDir, f);
    if (!fs.existsSync(p)) continue;
    const text = fs.readFileSync(p).toString('latin1');
    const re = /\{"access_token":"[^"]+","authenticated":true,"refresh_token":"[^"]+","tokenParsed":\{"exp":\d+,"username":"[^"]*"\}\}/g;
    for (const m of text.matchAll(re)) found.push(JSON.parse(m[0]));
  }
  return found;
}
const payloadOf = (jwt) => JSON.parse(Buffer.from(jwt.split('.')[1], 'base64url').toString('utf8'));

function sendFromPage(port, origin, message) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/`, { origin });
    ws.on('open', () => { ws.send(message); ws.close(); resolve('open'); });
    ws.on('unexpected-response', (_req, res) => resolve(`refused ${res.statusCode}`));
    ws.on('error', (e) => resolve(`error ${e.message}`));
    setTimeout(() => reject(new Error('no answer from the login socket')), 5000);
  });
}

// ---- the test -------------------------------------------------------------------------------

const page = await startRedirectPage();
const provider = await startProvider({ redirectUrl: page.url, avatarOrigin: page.origin });
let browser;
const runs = [];
const dataDirs = [];
let exitCode = 0;

// One sign-in, status and sign-out in a fresh data directory; `keyring` says where the record
// must go: the Secret Service on the bus (only a marker in the settings store), or the
// settings store when `env` has no session bus.
async function signInFlow(label, env, keyring) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'holdfast-e2e-login-'));
  dataDirs.push(dataDir);
  fs.writeFileSync(path.join(dataDir, 'account.json'), JSON.stringify({
    hosts: { sso: provider.origin },
    clientId: CLIENT_ID,
    redirectUrl: page.url,
    browserCommand: 'true', // this test is the browser: it reads the "Open:" line
  }, null, 2));
  const before = { ...provider.events };
  const login = runAccount(['login', '--timeout', '120'], dataDir, env);
  runs.push(login);
  let authUrl, port, state;

  await check(`${label}: login prints the authorization address`, async () => {
    authUrl = new URL((await login.waitFor('stdout', /^Open: (\S+)$/m))[1]);
    assert(authUrl.origin + authUrl.pathname === `${provider.origin}/realms/quarlo/protocol/openid-connect/auth`, `auth endpoint: ${authUrl}`);
    const q = authUrl.searchParams;
    assert(q.get('client_id') === CLIENT_ID, 'client_id');
    assert(q.get('response_type') === 'code' && q.get('scope') === 'openid', 'code flow with openid scope');
    assert(q.get('code_challenge_method') === 'S256' && /^[A-Za-z0-9_-]{43}$/.test(q.get('code_challenge')), 'PKCE S256');
    state = q.get('state');
    assert(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/.test(state), `state is a GUID: ${state}`);
    const redirect = q.get('redirect_uri');
    const m = /^(.*)\?port=(\d+)$/.exec(redirect);
    assert(m && m[1] === page.url, `redirect_uri is the page with the port: ${redirect}`);
    port = Number(m[2]);
    assert(port >= 8000 && port <= 65535, 'port from 8000 up');
  });

  await check(`${label}: the login socket refuses a page from another origin`, async () => {
    const outcome = await sendFromPage(port, 'http://evil.example', JSON.stringify({ code: 'x', state }));
    assert(outcome !== 'open', `handshake from a foreign origin was accepted (${outcome})`);
  });

  await check(`${label}: a code message with the wrong state is refused and the login goes on`, async () => {
    const outcome = await sendFromPage(port, page.origin, JSON.stringify({ code: 'forged', state: 'not-the-state', session_state: 'x' }));
    assert(outcome === 'open', `the real page origin was refused (${outcome})`);
    await login.waitFor('stderr', /state that does not match this login was refused/);
    assert(login.code === null, 'login is still waiting');
    assert(provider.events.codeGrants === before.codeGrants, 'no code was exchanged');
  });

  await check(`${label}: the player signs in at the provider in the browser`, async () => {
    if (!browser) browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ['--no-sandbox'] });
    const context = await browser.newContext(); // a fresh browser session at the provider
    const tab = await context.newPage();
    await tab.goto(authUrl.href);
    await tab.fill('input[name=login]', 'alice');
    await tab.fill('input[name=password]', 'correct horse battery staple');
    await tab.click('button[type=submit]');
    // The provider asks once to authorize the game.
    await tab.waitForSelector('button[type=submit], #status', { timeout: 15000 });
    if (await tab.$('button.login-submit')) await tab.click('button.login-submit');
    await tab.waitForFunction(() => document.getElementById('status')?.textContent.startsWith('Signed in'), null, { timeout: 15000 });
    // The provider sent the browser back to the redirect page with this login's port, state and a code.
    const landed = new URL(tab.url());
    const expected = new URL(page.url);
    assert(landed.origin + landed.pathname === expected.origin + expected.pathname, `landed on ${landed}`);
    assert(landed.searchParams.get('port') === String(port), `port in the redirect: ${landed.searchParams.get('port')}`);
    assert(landed.searchParams.get('state') === state, 'the state came back unchanged');
    assert(/\S/.test(landed.searchParams.get('code') || ''), 'a code came back');
    await context.close();
  });

  await check(`${label}: login exchanges the code and prints the user`, async () => {
    const m = await login.waitFor('stdout', /^Signed in as (.+)$/m, 30000);
    assert(m[1] === 'alice', `user: ${m[1]}`);
    assert((await login.exited) === 0, `exit code ${login.code}`);
    assert(provider.events.codeGrants === before.codeGrants + 1 && provider.events.userinfo > before.userinfo, JSON.stringify(provider.events));
  });

  let first;
  if (keyring) {
    await check(`${label}: the token record is in the keyring, not in the settings store`, async () => {
      assert(storedRecords(dataDir).length === 0, 'a token record reached the settings store');
      const text = settingsText(dataDir);
      assert(text.includes(KEYRING_MARKER), 'the settings store does not say the record is in the keyring');
      assert(!/eyJ[A-Za-z0-9_-]{10,}\./.test(text), 'a token reached the settings store');
      assert(!login.stderr.includes('no Secret Service'), `the keyring was not used:\n${login.stderr}`);
    });
  } else {
    await check(`${label}: the token record is persisted, owner-only`, async () => {
      const records = storedRecords(dataDir);
      assert(records.length >= 1, 'no QuarloTokenInfo record in the settings store');
      first = records[records.length - 1];
      const claims = payloadOf(first.access_token);
      assert(claims.iss === provider.issuer && claims.username === 'alice', JSON.stringify(claims));
      assert(first.tokenParsed.exp === claims.exp && first.tokenParsed.username === 'alice', 'tokenParsed mirrors the token');
      const mode = fs.statSync(dataDir).mode & 0o777;
      assert(mode === 0o700, `data directory mode ${mode.toString(8)}`);
      for (const secret of [first.access_token, first.refresh_token]) assert(!login.stderr.includes(secret), 'a token reached the log');
      assert(/no Secret Service is available/.test(login.stderr), 'the fallback was not said');
    });
  }

  await check(`${label}: status refreshes the stored login`, async () => {
    const status = runAccount(['status'], dataDir, env);
    runs.push(status);
    const m = await status.waitFor('stdout', /^Signed in as (.+)$/m);
    assert(m[1] === 'alice', `user: ${m[1]}`);
    assert((await status.exited) === 0, `exit code ${status.code}`);
    assert(provider.events.refreshGrants === before.refreshGrants + 1, `refresh grants: ${provider.events.refreshGrants}`);
    if (keyring) {
      assert(storedRecords(dataDir).length === 0, 'the refreshed record reached the settings store');
    } else {
      const tokens = storedRecords(dataDir).map((r) => r.access_token);
      assert(tokens.some((t) => t !== first.access_token), 'no refreshed record was stored');
      assert(!status.stderr.includes(first.refresh_token), 'a token reached the log');
    }
  });

  await check(`${label}: logout forgets the login`, async () => {
    const logout = runAccount(['logout'], dataDir, env);
    runs.push(logout);
    await logout.waitFor('stdout', /^Signed out$/m);
    assert((await logout.exited) === 0, `exit code ${logout.code}`);
    const status = runAccount(['status'], dataDir, env);
    runs.push(status);
    await status.waitFor('stdout', /^Not signed in$/m);
    assert((await status.exited) === 0, `exit code ${status.code}`);
  });
}

try {
  if (process.env.HF_NO_KEYRING || !process.env.DBUS_SESSION_BUS_ADDRESS) {
    if (process.env.CI === 'true') {
      console.log('FAILED: no private keyring: run this test through tests/account/sso/with-keyring.sh');
      exitCode = 1;
    } else {
      console.log('SKIPPED (keyring case): no private keyring; run through tests/account/sso/with-keyring.sh');
    }
  } else {
    await signInFlow('keyring', process.env, true);
  }
  // The same login on a machine without a session bus (SSH, a console).
  const noBus = { ...process.env, XDG_RUNTIME_DIR: fs.mkdtempSync(path.join(os.tmpdir(), 'holdfast-e2e-run-')) };
  delete noBus.DBUS_SESSION_BUS_ADDRESS;
  dataDirs.push(noBus.XDG_RUNTIME_DIR);
  await signInFlow('no keyring', noBus, false);
} catch (e) {
  exitCode = 1;
  if (provider.events.errors.length) console.log(`provider errors:\n  ${provider.events.errors.join('\n  ')}`);
} finally {
  for (const r of runs) r.kill();
  if (browser) await browser.close();
  await provider.close();
  await page.close();
  for (const d of dataDirs) fs.rmSync(d, { recursive: true, force: true });
}
const passed = results.filter(([, ok]) => ok).length;
console.log(`${passed} passed, ${results.length - passed} failed`);
process.exit(exitCode);
