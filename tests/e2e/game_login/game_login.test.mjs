// Signing in from the game itself, end to end. The game runs in a window (Xvfb in CI) and is
// driven through its own input: `holdfast --test-control` takes clicks on standard input and
// posts them to the window as mouse events. A local OpenID Connect provider signs the player
// in, headless Chromium is the system browser (the game's browser command hands it the
// address through open-url.sh), and a stand-in gaming API records the game's initial calls.
//
//   1. The main menu's ACCOUNT entry opens the login prompt; its login button opens the browser;
//      the player signs in there; the game shows the name and the picture from the provider.
//      The initial call made after the login carries "Bearer" and the provider's access token.
//   2. The game restarts signed in: the profile is there again (after a refresh grant).
//   3. A won mission (enemies killed by the test switch through the damage path) offers the
//      reward-claim popup.
//   4. Logging out from the profile view brings the login button back and forgets the login.
//
//   HOLDFAST_BIN=build/app/holdfast DISPLAY=:99 node game_login.test.mjs
//   HOLDFAST_E2E_SHOTS=docs/screenshots ...   also writes the login prompt, profile and claim
//                                               popup as this run drew them (account-live-*.png;
//                                               shrink them with pngquant --quality=60-90)
//
// Uses the npm packages of tests/e2e/login. Exits 77 (skipped) when a piece is missing; in CI
// (CI=true) that fails instead.
import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const loginDir = path.join(here, '..', 'login');
const SKIP = 77;
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const holdfastBin = process.env.HOLDFAST_BIN;
const shotsDir = process.env.HOLDFAST_E2E_SHOTS ? path.resolve(process.env.HOLDFAST_E2E_SHOTS) : '';

function skip(why) {
  if (process.env.CI === 'true') {
    console.log(`FAILED: the game login end-to-end test cannot run in CI: ${why}`);
    process.exit(1);
  }
  console.log(`SKIPPED: ${why}`);
  process.exit(SKIP);
}
if (!fs.existsSync(path.join(loginDir, 'node_modules', 'oidc-provider'))) skip('npm packages missing: run tests/e2e/login/setup.sh');
if (!holdfastBin) skip('set HOLDFAST_BIN to the game under test');
if (!fs.existsSync(holdfastBin)) skip(`binary not found: ${holdfastBin}`);
if (!fs.existsSync(chromiumPath)) skip(`no Chromium at ${chromiumPath} (Debian package chromium)`);
if (!process.env.DISPLAY) skip('no display (DISPLAY is not set; the game needs a window)');

// The packages live with the terminal login's test; resolve them from there.
const requireFromLogin = createRequire(path.join(loginDir, 'package.json'));
const playwright = await import(pathToFileURL(requireFromLogin.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;
const { startProvider, startRedirectPage, startGamingApi, CLIENT_ID, AVATAR_SIZE, AVATAR_CENTRE } =
  await import(pathToFileURL(path.join(loginDir, 'provider.mjs')).href);

// ---- a small harness ------------------------------------------------------------------------

const results = [];
async function check(name, fn) {
  try {
    await fn();
    results.push([name, true]);
    console.log(`ok - ${name}`);
  } catch (e) {
    results.push([name, false]);
    console.log(`not ok - ${name}\n  ${String((e && e.stack) || e).split('\n').join('\n  ')}`);
    throw e;
  }
}
function assert(cond, message) {
  if (!cond) throw new Error(message);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, fn, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// One run of the game under test control. Answers come back in the order commands were sent.
class Game {
  constructor(args, env) {
    this.out = '';
    this.err = '';
    this.code = null;
    this.pending = [];
    this.child = spawn(holdfastBin, ['--test-control', '--size', '960x540', ...args], {
      stdio: ['pipe', 'pipe', 'pipe'], env,
    });
    let partial = '';
    this.child.stdout.on('data', (d) => {
      this.out += d.toString('utf8');
      partial += d.toString('utf8');
      let nl;
      while ((nl = partial.indexOf('\n')) >= 0) {
        const line = partial.slice(0, nl);
        partial = partial.slice(nl + 1);
        const m = /^control: (ok|error) (\S+) ?(.*)$/.exec(line);
        if (m && this.pending.length) this.pending.shift().resolve({ ok: m[1] === 'ok', verb: m[2], body: m[3] });
      }
    });
    this.child.stderr.on('data', (d) => { this.err += d.toString('utf8'); });
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => {
      this.code = code ?? signal;
      for (const p of this.pending.splice(0)) p.reject(new Error(`the game exited (${this.code}) before answering\n${this.log()}`));
      resolve(this.code);
    }));
  }

  log() { return `--- game stdout:\n${this.out.slice(-4000)}\n--- game stderr:\n${this.err.slice(-4000)}`; }

  send(command, timeoutMs = 15000) {
    if (this.code !== null) return Promise.reject(new Error(`the game has exited (${this.code})\n${this.log()}`));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no answer to '${command}'\n${this.log()}`)), timeoutMs);
      this.pending.push({
        resolve: (a) => { clearTimeout(timer); resolve(a); },
        reject: (e) => { clearTimeout(timer); reject(e); },
      });
      this.child.stdin.write(`${command}\n`);
    });
  }

  async ok(command) {
    const a = await this.send(command);
    assert(a.ok, `'${command}' failed: ${a.body}`);
    return a.body ? JSON.parse(a.body) : {};
  }

  query(p) { return this.ok(`query ${p}`); }
  click(p) { return this.ok(`click ${p}`); }

  // Polls an object until test(state) holds; the last state goes into the failure.
  async waitFor(p, what, test, timeoutMs = 15000) {
    let state;
    try {
      return await until(`${p}: ${what}`, async () => {
        state = await this.query(p);
        return test(state) ? state : null;
      }, timeoutMs);
    } catch (e) {
      throw new Error(`${e.message} (last seen ${JSON.stringify(state)})\n${this.log()}`);
    }
  }
  shown(p, timeoutMs) { return this.waitFor(p, 'shown', (s) => s.found && s.active, timeoutMs); }
  hidden(p, timeoutMs) { return this.waitFor(p, 'hidden', (s) => s.found && !s.active, timeoutMs); }

  async capture(name) {
    if (!shotsDir) return;
    fs.mkdirSync(shotsDir, { recursive: true });
    await this.ok(`capture ${path.join(shotsDir, name)}`);
  }

  async quit() {
    await this.ok('quit');
    const code = await this.exited;
    assert(code === 0, `the game exited with ${code}\n${this.log()}`);
  }

  kill() { if (this.code === null) this.child.kill('SIGKILL'); }
}

const near = (a, b, tolerance = 6) => Array.isArray(a) && a.length === b.length && a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
const payloadOf = (jwt) => JSON.parse(Buffer.from(jwt.split('.')[1], 'base64url').toString('utf8'));
function verifiedClaims(jwt, provider) {
  const [h, p, s] = jwt.split('.');
  assert(s && crypto.verify('RSA-SHA256', Buffer.from(`${h}.${p}`), provider.publicKey, Buffer.from(s, 'base64url')),
    'the token is not signed by the provider');
  return payloadOf(jwt);
}
function pngSize(file) {
  const b = fs.readFileSync(file);
  assert(b.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])), `${file} is not a PNG`);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

// ---- the test -------------------------------------------------------------------------------

const GAME_KEY = 'holdfast-e2e-key';
const page = await startRedirectPage();
const provider = await startProvider({ redirectUrl: page.url, avatarOrigin: page.origin });
const api = await startGamingApi({ gameKey: GAME_KEY });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'holdfast-e2e-game-'));
const dataDir = path.join(work, 'data');
const urlsFile = path.join(work, 'opened-urls');
fs.mkdirSync(dataDir, { mode: 0o700 });
fs.writeFileSync(urlsFile, '');
const openUrl = path.join(here, 'open-url.sh');
// The browser command is split at spaces (no shell), so its two paths must have none.
if (/\s/.test(openUrl + urlsFile)) skip(`a path with a space would split the browser command: ${openUrl} ${urlsFile}`);
fs.writeFileSync(path.join(dataDir, 'account.json'), JSON.stringify({
  hosts: {
    sso: provider.origin,
    gamingApi: api.origin,
    profileApi: api.origin,
    leaderboardWeb: api.origin,
    dashboard: api.origin,
    publicWeb: api.origin,
  },
  clientId: CLIENT_ID,
  gameKey: GAME_KEY,
  redirectUrl: page.url,
  browserCommand: `${openUrl} ${urlsFile}`,
}, null, 2));

// The keyring of tests/account/sso/with-keyring.sh, on its private bus: the login goes there.
// Without it (a bare run), never the Secret Service of the machine running the test: the login
// then stays in this run's settings.
const keyring = Boolean(process.env.DBUS_SESSION_BUS_ADDRESS && process.env.HF_KEYRING_DAEMON_PID && !process.env.HF_NO_KEYRING);
if (!keyring && process.env.CI === 'true') {
  console.log('FAILED: no private keyring: run this test through tests/account/sso/with-keyring.sh');
  process.exit(1);
}
const gameEnv = { ...process.env, NO_COLOR: '1' };
if (!keyring) {
  console.log('note: no private keyring, the login is kept in the settings store');
  delete gameEnv.DBUS_SESSION_BUS_ADDRESS;
  delete gameEnv.XDG_RUNTIME_DIR;
}
const settingsText = () => ['settings.db', 'settings.db-wal'].map((f) => path.join(dataDir, f))
  .filter((f) => fs.existsSync(f)).map((f) => fs.readFileSync(f).toString('latin1')).join('');
// Under the sanitizers' build LeakSanitizer reports 240 bytes at the window's exit whose stacks
// end inside the sanitizer runtimes (no frame of the game); leak checks are the unit tests' job,
// this test checks the path, so they are off for the game's runs here.
gameEnv.ASAN_OPTIONS = `${gameEnv.ASAN_OPTIONS ? `${gameEnv.ASAN_OPTIONS}:` : ''}detect_leaks=0`;
const common = ['--data-dir', dataDir, ...(process.env.HOLDFAST_CONTENT ? ['--content', process.env.HOLDFAST_CONTENT] : [])];
const openedUrls = () => fs.readFileSync(urlsFile, 'utf8').split('\n').filter(Boolean);
const prefsGet = (key) => spawnSync(holdfastBin, ['prefs', 'get', key, '--data-dir', dataDir], { encoding: 'utf8' });

const BAR = 'AccountScreen/AccountBar/Anchor';
const POPUPS = 'AccountScreen/Popups';
const USER = 'alice';
const hasAvatar = (s) => s.found && s.texture && s.texture.width === AVATAR_SIZE && s.texture.height === AVATAR_SIZE &&
  near(s.texture.centre, AVATAR_CENTRE, 0);

let browser;
const games = [];
const run = (args) => {
  const g = new Game([...args, ...common], gameEnv);
  games.push(g);
  return g;
};
let exitCode = 0;
const started = Date.now();
try {
  let game = run(['--scene', '1']);
  let firstToken;

  await check('the game starts signed out: initial call without a token, login button in the menu', async () => {
    // Start-up is the slow part under the sanitizers' debug build: give it a minute.
    await game.shown('Home/Buttons/Account', 60000);
    // The menu's ACCOUNT entry is the one way in: the bar shows no second login button.
    await game.hidden(`${BAR}/LoginButton`);
    await game.hidden(`${BAR}/ProfileButton`);
    // The note beside the profile says where the login is kept when that is not the keyring.
    if (keyring) await game.hidden(`${BAR}/StorageNote`);
    else await game.waitFor(`${BAR}/StorageNote`, 'says there is no keyring', (s) => s.found && s.active && /No system keyring/.test(s.text));
    await until('the initial call', () => api.calls.initial.length >= 1);
    const first = api.calls.initial[0];
    assert(first.authorization === null, `the first initial call carried ${first.authorization}`);
    assert(first.key === GAME_KEY && first.version === '1.0.1', JSON.stringify(first));
    assert(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/.test(first.device_id), `device id ${first.device_id}`);
    await until('the game info', () => api.calls.gameInfo >= 1);
  });

  await check('ACCOUNT in the main menu opens the login prompt', async () => {
    await game.click('Home/Buttons/Account');
    await game.shown(`${POPUPS}/LoginScreen`);
    await game.capture('account-live-login-prompt.png');
  });

  let authUrl;
  await check('its login button opens the provider\'s sign-in page in the browser', async () => {
    await game.click(`${POPUPS}/LoginScreen/Panel/Login`);
    const url = await until('the browser command', () => openedUrls()[0]);
    authUrl = new URL(url);
    assert(authUrl.origin + authUrl.pathname === `${provider.origin}/realms/quarlo/protocol/openid-connect/auth`, `opened ${url}`);
    assert(authUrl.searchParams.get('client_id') === CLIENT_ID, 'client_id');
    assert(authUrl.searchParams.get('code_challenge_method') === 'S256', 'PKCE S256');
    assert(/^.*\?port=\d+$/.test(authUrl.searchParams.get('redirect_uri')), 'the redirect carries the game\'s port');
  });

  await check('the player signs in at the provider in Chromium', async () => {
    browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ['--no-sandbox'] });
    const tab = await browser.newPage();
    await tab.goto(authUrl.href);
    await tab.fill('input[name=login]', USER);
    await tab.fill('input[name=password]', 'correct horse battery staple');
    await tab.click('button[type=submit]');
    await tab.waitForSelector('button[type=submit], #status', { timeout: 15000 });
    if (await tab.$('button.login-submit')) await tab.click('button.login-submit');
    await tab.waitForFunction(() => document.getElementById('status')?.textContent.startsWith('Signed in'), null, { timeout: 15000 });
  });

  await check('the game shows the player\'s name and the picture from the provider', async () => {
    await game.hidden(`${POPUPS}/LoginScreen`);
    await game.hidden(`${BAR}/LoginButton`);
    await game.shown(`${BAR}/ProfileButton`);
    await game.shown(`${BAR}/DeleteButton`);
    await game.waitFor(`${BAR}/ProfileButton/Name`, `shows ${USER}`, (s) => s.text === USER);
    await game.waitFor(`${BAR}/ProfileButton/Picture`, 'shows the provider\'s picture', hasAvatar);
    assert(page.served.avatars >= 1, 'the picture was not fetched from the provider');
    const saved = path.join(dataDir, 'SavedTexture.png');
    assert(fs.existsSync(saved), 'no SavedTexture.png in the data folder');
    const [w, h] = pngSize(saved);
    assert(w === AVATAR_SIZE && h === AVATAR_SIZE, `SavedTexture.png is ${w}x${h}`);
  });

  await check('the initial call after the login carries the provider\'s token as "Bearer"', async () => {
    const call = await until('an initial call with a token', () => api.calls.initial.find((c) => c.authorization));
    const m = /^Bearer (\S+)$/.exec(call.authorization);
    assert(m, `Authorization: ${call.authorization}`);
    const claims = verifiedClaims(m[1], provider);
    assert(claims.iss === provider.issuer && claims.username === USER, JSON.stringify(claims));
    assert(api.calls.initial.indexOf(call) >= 1, 'the token came with the first call, before any login');
    firstToken = m[1];
    assert(call.key === GAME_KEY, 'key header');
  });

  await check('the profile view shows the name and draws the picture', async () => {
    await game.click(`${BAR}/ProfileButton`);
    await game.shown(`${POPUPS}/ProfileScreen`);
    await game.waitFor(`${POPUPS}/ProfileScreen/Panel/Name`, `shows ${USER}`, (s) => s.text === USER);
    await game.waitFor(`${POPUPS}/ProfileScreen/Panel/Picture`, 'holds the saved picture', hasAvatar);
    const seen = await game.ok(`look ${POPUPS}/ProfileScreen/Panel/Picture`);
    assert(near(seen.rgba, AVATAR_CENTRE), `drawn at the picture's middle: ${JSON.stringify(seen.rgba)}`);
    await game.capture('account-live-profile.png');
    await game.click(`${POPUPS}/ProfileScreen/Panel/Close`);
    await game.hidden(`${POPUPS}/ProfileScreen`);
    await game.quit();
  });

  await check(keyring ? 'the login is in the keyring, not in the settings store' : 'the login is in the settings store', async () => {
    const stored = prefsGet('QuarloTokenInfo').stdout.trim();
    if (keyring) {
      assert(stored === 'secret-service:v1', `QuarloTokenInfo holds ${stored.slice(0, 40)}...`);
      assert(!settingsText().includes(firstToken), 'the token reached the settings store');
    } else {
      assert(stored.startsWith('{'), 'no record in the settings store');
    }
  });

  await check('after a restart the game still shows the profile', async () => {
    game = run(['--scene', '1']);
    await game.shown(`${BAR}/ProfileButton`, 60000);
    await game.hidden(`${BAR}/LoginButton`);
    await game.waitFor(`${BAR}/ProfileButton/Name`, `shows ${USER}`, (s) => s.text === USER);
    await game.waitFor(`${BAR}/ProfileButton/Picture`, 'shows the picture', hasAvatar);
    assert(provider.events.refreshGrants === 1, `refresh grants: ${provider.events.refreshGrants}`);
    // The stored login was refreshed at start; the initial call that followed used the new token.
    const tokenOf = (c) => /^Bearer (\S+)$/.exec(c.authorization || '')?.[1];
    const call = await until('an initial call with the refreshed token',
      () => api.calls.initial.find((c) => tokenOf(c) && tokenOf(c) !== firstToken));
    assert(verifiedClaims(tokenOf(call), provider).username === USER, 'refreshed token of another user');
    await game.quit();
  });

  // A whole mission drawn in a window by the sanitizer build, beside the suite's other missions,
  // outlasts the wait on a software renderer; the release run of this test plays it.
  if (process.env.HOLDFAST_SANITIZED === '1') console.log('ok - a won mission offers the reward-claim popup # SKIP sanitizer build');
  else await check('a won mission offers the reward-claim popup', async () => {
    // A mission without the tutorial's cards, on the virtual clock at 0.2 s a frame, every enemy
    // killed through the damage path each second of game time. Its groups arrive one after
    // another over some 80 s of game time, so the long frame keeps the frames drawn few.
    // Low quality: on a busy machine software rendering is what bounds this mission's pace.
    game = run(['--mode', '0', '--level', '1', '--frame-time', '0.2', '--kill-all-after', '1', '--quality', 'low']);
    // A whole mission drawn in a window: on a busy machine that may take minutes.
    await game.shown(`${POPUPS}/ClaimRewards`, 240000);
    await game.hidden(`${POPUPS}/LoginScreen`);
    await game.capture('account-live-claim.png');
    await game.click(`${POPUPS}/ClaimRewards/Panel/Later`);
    await game.hidden(`${POPUPS}/ClaimRewards`);
    await game.quit();
  });

  await check('logout from the profile view returns to the login button', async () => {
    game = run(['--scene', '1']);
    await game.shown(`${BAR}/ProfileButton`, 60000);
    await game.click(`${BAR}/ProfileButton`);
    await game.shown(`${POPUPS}/ProfileScreen`);
    await game.click(`${POPUPS}/ProfileScreen/Panel/Logout`);
    await game.shown('Home/Buttons/Account');
    await game.hidden(`${BAR}/ProfileButton`);
    await game.hidden(`${BAR}/DeleteButton`);
    await game.hidden(`${POPUPS}/ProfileScreen`);
    await game.quit();
    assert(prefsGet('Login_Success').stdout.trim() === '0', 'Login_Success is not 0 after logout');
    assert(prefsGet('QuarloTokenInfo').status !== 0, 'the stored login is still there after logout');
  });

  await check('no token reached the game\'s log', async () => {
    const tokens = api.calls.initial.map((c) => c.authorization).filter(Boolean).map((a) => a.slice('Bearer '.length));
    for (const g of games) for (const t of tokens) assert(!g.out.includes(t) && !g.err.includes(t), 'a token was logged');
    assert(api.calls.unknown.length === 0, `unexpected gaming API calls: ${api.calls.unknown.join(', ')}`);
  });
} catch (e) {
  exitCode = 1;
  if (provider.events.errors.length) console.log(`provider errors:\n  ${provider.events.errors.join('\n  ')}`);
} finally {
  for (const g of games) g.kill();
  if (browser) await browser.close();
  await provider.close();
  await api.close();
  await page.close();
  fs.rmSync(work, { recursive: true, force: true });
}
const passed = results.filter(([, ok]) => ok).length;
console.log(`${passed} passed, ${results.length - passed} failed (${((Date.now() - started) / 1000).toFixed(1)} s)`);
process.exit(exitCode);
