// A local OpenID Connect provider shaped like the platform's identity service: realm "quarlo"
// paths, PKCE (S256) for the public desktop client, JWT access tokens that carry `username`
// and `exp`, refresh tokens for the "openid" scope, and a user-info endpoint that accepts those
// access tokens and answers `username` and `picture`. Also serves the login redirect page, on
// its own origin, which hands the code to the game's loopback port over WebSocket, the users'
// pictures (PNG), and a stand-in for the gaming API that records the calls the game makes.
import crypto from 'node:crypto';
import http from 'node:http';
import zlib from 'node:zlib';

import Provider from 'oidc-provider';

const REALM = '/realms/quarlo/protocol/openid-connect';
export const CLIENT_ID = 'holdfast-e2e';
const RESOURCE = 'urn:quarlo:gaming-api';

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

function base64url(buf) {
  return Buffer.from(buf).toString('base64url');
}

// The page the provider redirects the browser to. It reads the game's port from its own query,
// connects to the game and sends the code; it never shows the code.
const REDIRECT_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>Quarlo sign-in</title></head>
<body><p id="status">Finishing sign-in…</p>
<script>
  const q = new URLSearchParams(location.search);
  const status = document.getElementById('status');
  const port = q.get('port');
  if (!port || !q.get('code')) {
    status.textContent = 'Sign-in failed: ' + (q.get('error_description') || q.get('error') || 'no code');
  } else {
    const socket = new WebSocket('ws://127.0.0.1:' + port + '/');
    socket.onopen = () => {
      socket.send(JSON.stringify({ code: q.get('code'), state: q.get('state'), session_state: q.get('session_state') }));
      status.textContent = 'Signed in. You can close this window and return to the game.';
      socket.close();
    };
    socket.onerror = () => { status.textContent = 'Could not reach the game on port ' + port + '.'; };
  }
</script></body></html>`;

// Every user's picture: a 64x64 PNG, a round badge whose middle is AVATAR_CENTRE, so a test can
// tell the picture on screen from anything else the game draws.
export const AVATAR_SIZE = 64;
export const AVATAR_CENTRE = [40, 170, 200, 255];
export function avatarPng() {
  const n = AVATAR_SIZE;
  const c = (n - 1) / 2;
  const rows = [];
  for (let y = 0; y < n; y += 1) {
    const row = [0];
    for (let x = 0; x < n; x += 1) {
      const d = Math.hypot(x - c, y - c) / c;
      if (d > 1) row.push(30, 36, 40, 255);
      else if (d > 0.8) row.push(220, 150, 30, 255);
      else row.push(...AVATAR_CENTRE);
    }
    rows.push(Buffer.from(row));
  }
  const chunk = (kind, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(kind, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(n, 0);
  ihdr.writeUInt32BE(n, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);  // 8-bit RGBA
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

export async function startRedirectPage() {
  const avatar = avatarPng();
  const served = { avatars: 0 };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/redirect/') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(REDIRECT_PAGE);
    } else if (url.pathname.startsWith('/avatars/')) {
      served.avatars += 1;
      res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': avatar.length });
      res.end(avatar);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  const port = await listen(server);
  const origin = `http://127.0.0.1:${port}`;
  return { origin, url: `${origin}/redirect/`, served, close: () => new Promise((r) => server.close(r)) };
}

// The gaming API as far as the game's start-up and login use it: the initial call (its headers
// recorded in order, the Authorization header among them) and the game info, which answers only
// the game's own key. Event posts are recorded too; anything else is a 404, recorded as such.
export const GAME_ID = 'holdfast-e2e-game';
export async function startGamingApi({ gameKey }) {
  const calls = { initial: [], gameInfo: 0, events: [], unknown: [] };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const json = (status, body) => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(body));
    };
    req.resume();
    req.on('end', () => {
      if (req.method === 'POST' && url.pathname === '/api/initial-call') {
        calls.initial.push({
          authorization: req.headers.authorization ?? null,
          key: req.headers.key ?? null,
          device_id: req.headers.device_id ?? null,
          platform: req.headers.platform ?? null,
          version: req.headers.version ?? null,
        });
        json(200, { status: 'ok' });
      } else if (req.method === 'GET' && url.pathname === '/api/info') {
        if (req.headers.key !== gameKey) return json(401, { error: 'unknown game key' });
        calls.gameInfo += 1;
        json(200, { payload: { id: GAME_ID, xp_generated_type: 'holdfast_xp' } });
      } else if (req.method === 'POST' && url.pathname.startsWith('/api/')) {
        calls.events.push({ path: url.pathname, authorization: req.headers.authorization ?? null });
        json(200, { status: 'ok' });
      } else {
        calls.unknown.push(`${req.method} ${url.pathname}`);
        json(404, { error: 'not found' });
      }
    });
  });
  const port = await listen(server);
  return { origin: `http://127.0.0.1:${port}`, calls, close: () => new Promise((r) => server.close(r)) };
}

export async function startProvider({ redirectUrl, avatarOrigin }) {
  const { privateKey, publicKey } = crypto.generateKeyPairSync('rsa', { modulusLength: 2048 });
  const kid = 'e2e-signing-key';
  const signingJwk = { ...privateKey.export({ format: 'jwk' }), kid, alg: 'RS256', use: 'sig' };

  const server = http.createServer();
  const port = await listen(server);
  const origin = `http://127.0.0.1:${port}`;
  const issuer = `${origin}/realms/quarlo`;

  const picture = (id) => `${avatarOrigin}/avatars/${encodeURIComponent(id)}.svg`;
  const provider = new Provider(issuer, {
    clients: [{
      client_id: CLIENT_ID,
      token_endpoint_auth_method: 'none',
      application_type: 'native',
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
      redirect_uris: [redirectUrl],
    }],
    jwks: { keys: [signingJwk] },
    cookies: { keys: [base64url(crypto.randomBytes(32))] },
    routes: {
      authorization: `${REALM}/auth`,
      token: `${REALM}/token`,
      userinfo: `${REALM}/userinfo`,
      end_session: `${REALM}/logout`,
      jwks: `${REALM}/certs`,
      revocation: `${REALM}/revoke`,
      introspection: `${REALM}/token/introspect`,
    },
    pkce: { required: () => true },
    scopes: ['openid'],
    claims: { openid: ['sub', 'username', 'picture'] },
    findAccount: (ctx, id) => ({
      accountId: id,
      claims: () => ({ sub: id, username: id, picture: picture(id) }),
    }),
    // Refresh tokens for the plain "openid" scope (the game does not ask for offline_access).
    issueRefreshToken: (ctx, client) => client.grantTypeAllowed('refresh_token'),
    features: {
      devInteractions: { enabled: true },
      resourceIndicators: {
        enabled: true,
        defaultResource: () => RESOURCE,
        useGrantedResource: () => true,
        getResourceServerInfo: () => ({
          scope: 'openid',
          audience: RESOURCE,
          accessTokenFormat: 'jwt',
          accessTokenTTL: 300,
          jwt: { sign: { alg: 'RS256' } },
        }),
      },
    },
    extraTokenClaims: (ctx, token) => (token.kind === 'AccessToken' ? { username: token.accountId } : undefined),
    ttl: { Interaction: 600, Session: 3600, Grant: 3600, AccessToken: 300, IdToken: 300, RefreshToken: 24 * 3600 },
  });

  // The game's loopback port rides in the redirect page's query ("?port=8000"): the page is
  // registered once, any port on it is the same redirect.
  const registered = new URL(redirectUrl);
  const allowed = provider.Client.prototype.redirectUriAllowed;
  provider.Client.prototype.redirectUriAllowed = function redirectUriAllowed(value) {
    const u = URL.parse(value);
    if (u && u.origin === registered.origin && u.pathname === registered.pathname && /^\?port=\d{1,5}$/.test(u.search)) {
      return true;
    }
    return allowed.call(this, value);
  };

  // User info for the realm's own (JWT) access tokens: signature, issuer and expiry checked.
  const verifyKey = publicKey;
  const events = { refreshGrants: 0, codeGrants: 0, userinfo: 0, errors: [] };
  provider.use(async (ctx, next) => {
    if (ctx.path !== `${REALM}/userinfo`) return next();
    const auth = ctx.get('authorization');
    const m = /^Bearer (.+)$/.exec(auth);
    const fail = (why) => {
      ctx.status = 401;
      ctx.set('WWW-Authenticate', `Bearer error="invalid_token", error_description="${why}"`);
      ctx.body = { error: 'invalid_token', error_description: why };
    };
    if (!m) return fail('no bearer token');
    const [h, p, s] = m[1].split('.');
    if (!s) return fail('not a JWT');
    const ok = crypto.verify('RSA-SHA256', Buffer.from(`${h}.${p}`), verifyKey, Buffer.from(s, 'base64url'));
    if (!ok) return fail('bad signature');
    const claims = JSON.parse(Buffer.from(p, 'base64url').toString('utf8'));
    if (claims.iss !== issuer) return fail('wrong issuer');
    if (!(claims.exp > Date.now() / 1000)) return fail('expired');
    events.userinfo += 1;
    ctx.body = { sub: claims.sub, username: claims.username, picture: picture(claims.sub) };
  });
  provider.on('grant.success', (ctx) => {
    if (ctx.oidc.params.grant_type === 'refresh_token') events.refreshGrants += 1;
    if (ctx.oidc.params.grant_type === 'authorization_code') events.codeGrants += 1;
  });
  provider.on('grant.error', (ctx, err) => events.errors.push(`grant: ${err.message} ${err.error_description || ''}`));
  provider.on('authorization.error', (ctx, err) => events.errors.push(`authorization: ${err.message} ${err.error_description || ''}`));
  provider.on('server_error', (ctx, err) => events.errors.push(`server: ${err.stack}`));

  server.on('request', provider.callback());
  return {
    origin,
    issuer,
    publicKey: verifyKey,
    events,
    close: () => new Promise((r) => server.close(r)),
  };
}
