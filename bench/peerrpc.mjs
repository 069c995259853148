// A small JSON-RPC client over a child's standard input and output, framed
// as a language server reads and writes ("Content-Length" headers), for the
// benchmark scripts that drive a server as an editor does.
//   const conn = connect(child);
//   await conn.sendRequest('initialize', params);
// Requests the server sends to the client are answered by the handler
// registered with onRequest (null when there is none); a request answered
// with an error rejects its promise with that error's message.

export function connect(child) {
  let nextId = 1;
  const pending = new Map();
  const notificationHandlers = new Map();
  const requestHandlers = new Map();
  const conn = { lastId: null };

  function write(message) {
    const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...message }), 'utf8');
    child.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
    child.stdin.write(body);
  }

  function dispatch(message) {
    if (message.method === undefined) {
      const waiting = pending.get(message.id);
      if (!waiting)
        return;
      pending.delete(message.id);
      if (message.error)
        waiting.reject(new Error(message.error.message));
      else
        waiting.resolve(message.result);
    } else if (message.id !== undefined) {
      const handler = requestHandlers.get(message.method);
      write({ id: message.id, result: handler ? handler(message.params) : null });
    } else {
      const handler = notificationHandlers.get(message.method);
      if (handler)
        handler(message.params);
    }
  }

  // The chunks of the output not yet read as messages: joined only to find
  // a header, or once the whole message is in (joining at every chunk would
  // copy a long answer over and over).
  let chunks = [];
  let size = 0;
  let bodyStart = 0;
  let total = -1; // the bytes of the message being read, once its header is in
  child.stdout.on('data', chunk => {
    chunks.push(chunk);
    size += chunk.length;
    for (;;) {
      if (total >= 0 && size < total)
        return;
      const buffer = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, size);
      chunks = [buffer];
      if (total < 0) {
        const headerEnd = buffer.indexOf('\r\n\r\n');
        if (headerEnd < 0)
          return;
        const match = /Content-Length: *(\d+)/i.exec(buffer.subarray(0, headerEnd).toString('latin1'));
        bodyStart = headerEnd + 4;
        total = bodyStart + (match ? Number(match[1]) : 0);
        if (size < total)
          return;
      }
      const body = buffer.subarray(bodyStart, total).toString('utf8');
      const rest = buffer.subarray(total);
      chunks = rest.length ? [rest] : [];
      size = rest.length;
      total = -1;
      dispatch(JSON.parse(body));
    }
  });
  child.stdin.on('error', () => {});

  conn.sendRequest = (method, params) => {
    const id = nextId++;
    conn.lastId = id;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      write({ id, method, params });
    });
  };
  conn.sendNotification = (method, params) => write({ method, params });
  conn.onNotification = (method, handler) => notificationHandlers.set(method, handler);
  conn.onRequest = (method, handler) => requestHandlers.set(method, handler);
  return conn;
}
