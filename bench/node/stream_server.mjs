// The loopback model server of stream_stress_bench, in its own process so that its CPU is not
// counted as the program's. Prints "port N" once it listens on 127.0.0.1.
//
// GET /v1/models lists one model. POST /v1/chat/completions streams an answer in the OpenAI
// event format; the prompt says what: "<paragraph|code> <bytes per second> <seconds>". The
// answer comes as token-sized events (a word or a line piece), written every 20 ms so that the
// text sent so far keeps to the rate; the stream ends with [DONE] after the given seconds.
// Usage: node stream_server.mjs
import {createServer} from 'node:http';

const tick = 20;

function words() {
  let n = 0;
  return () => `word${n++ % 997} `;
}

function codeLines() {
  let n = 0;
  let pieces = ['```python\n'];
  return () => {
    if (pieces.length === 0) {
      n += 1;
      pieces = [`total_${n} `, `= compute(total_${n - 1}, `, `step=${n})  `, `# line ${n}\n`];
    }
    return pieces.shift();
  };
}

function event(text) {
  return `data: ${JSON.stringify({choices: [{delta: {content: text}}]})}\n\n`;
}

function stream(res, kind, rate, seconds) {
  const next = kind === 'code' ? codeLines() : words();
  res.writeHead(200, {'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache'});
  const start = Date.now();
  let sent = 0;
  const timer = setInterval(() => {
    const elapsed = Date.now() - start;
    if (elapsed >= seconds * 1000) {
      clearInterval(timer);
      res.end((kind === 'code' ? event('```\n') : '') + 'data: [DONE]\n\n');
      return;
    }
    let chunk = '';
    while (sent < (rate * elapsed) / 1000) {
      const text = next();
      sent += Buffer.byteLength(text);
      chunk += event(text);
    }
    if (chunk) res.write(chunk);
  }, tick);
  res.on('close', () => clearInterval(timer));
}

const server = createServer((req, res) => {
  let body = '';
  req.on('data', (data) => (body += data));
  req.on('end', () => {
    if (req.method === 'GET' && req.url.startsWith('/v1/models')) {
      res.writeHead(200, {'Content-Type': 'application/json'});
      res.end(JSON.stringify({data: [{id: 'gpt-4o'}]}));
      return;
    }
    if (req.method === 'POST' && req.url.startsWith('/v1/chat/completions')) {
      const messages = JSON.parse(body).messages ?? [];
      const [kind, rate, seconds] = String(messages.at(-1)?.content ?? '').split(' ');
      stream(res, kind, Number(rate) || 2048, Number(seconds) || 10);
      return;
    }
    res.writeHead(404);
    res.end();
  });
});
server.listen(0, '127.0.0.1', () => console.log(`port ${server.address().port}`));
