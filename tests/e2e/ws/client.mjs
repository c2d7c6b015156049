// Drives a real WebSocket client against the game's local socket server.
//   node client.mjs --port 8000 [--origin URL] [--sizes 0,125,126] [--fragment] [--end close|terminate]
// Prints one line per event: "open", "error <text>", "closed <code>".
import { WebSocket } from 'ws';

const args = process.argv.slice(2);
const opt = (name, def) => {
  const i = args.indexOf(`--${name}`);
  return i < 0 ? def : args[i + 1];
};
const port = opt('port');
const origin = opt('origin');
const sizes = (opt('sizes', '') || '').split(',').filter((s) => s !== '').map(Number);
const fragment = args.includes('--fragment');
const end = opt('end', 'close');

// The same text the C++ side expects for a given length.
const text = (n) => Array.from({ length: n }, (_, i) => String.fromCharCode(65 + ((i * 7) % 26))).join('');

const ws = new WebSocket(`ws://127.0.0.1:${port}/?port=${port}`, origin ? { origin } : {});
const bail = setTimeout(() => {
  console.log('timeout');
  process.exit(2);
}, 15000);

ws.on('open', () => {
  console.log('open');
  for (const n of sizes) ws.send(text(n));
  if (fragment) {
    ws.send('first half ', { fin: false });
    ws.send('second half', { fin: true });
    ws.send('after fragments');
  }
  if (end === 'terminate') setTimeout(() => ws.terminate(), 50);
  else ws.close(1000, 'done');
});
ws.on('error', (e) => console.log(`error ${e.message}`));
ws.on('close', (code) => {
  console.log(`closed ${code}`);
  clearTimeout(bail);
  process.exit(0);
});
