/*
 * Quillgate client: call the signing service on this computer from a web page.
 *
 * Each call opens its own WebSocket to ws://127.0.0.1:6980, sends one tagged request, waits for
 * the one answer and closes. No dependencies. Load it with <script src="quillgate.js"> (works
 * for pages opened from disk) and use window.Quillgate, or import it as an ES module through
 * quillgate.mjs.
 */
(function (global) {
  "use strict";

  /** Defaults every call uses unless its options say otherwise. */
  const defaults = { host: "127.0.0.1", port: 6980, timeoutMs: 30000 };

  const METHOD_TAGS = ["<ocxMethod>", "</ocxMethod>", "<paraNum>", "</paraNum>"];
  for (let i = 1; i <= 6; i++) METHOD_TAGS.push(`<para${i}>`, `</para${i}>`);

  /** The code the service gives when it shows no error. */
  const SUCCESS = 0;
  /** The text the service returns for an extension the certificate does not hold. */
  const NOT_FOUND = "-------------";

  /**
   * An error of the client itself (the service answered nothing usable).
   * kind is one of "BAD_VALUE", "SERVICE_UNAVAILABLE", "TIMEOUT", "CLOSED".
   */
  class QuillgateError extends Error {
    /** @param {string} kind @param {string} message */
    constructor(kind, message) {
      super(message);
      this.name = "QuillgateError";
      this.kind = kind;
    }
  }

  /**
   * Changes the defaults for later calls.
   * @param {{host?: string, port?: number, timeoutMs?: number}} options
   */
  function configure(options) {
    Object.assign(defaults, options || {});
  }

  /**
   * Builds the request text for a method and its parameters.
   * A value holding one of the request's own tags would change what the service reads, so it is
   * refused before anything is sent.
   * @param {string} method @param {Array<string|number>} params
   * @returns {string}
   */
  function buildRequest(method, params) {
    const values = params.map((p) => (p === undefined || p === null ? "" : String(p)));
    values.forEach((value, i) => {
      const tag = METHOD_TAGS.find((t) => value.includes(t));
      if (tag) throw new QuillgateError("BAD_VALUE", `parameter ${i + 1} of ${method} must not contain "${tag}"`);
    });
    let text = `<ocxMethod>${method}</ocxMethod><paraNum>${values.length}</paraNum>`;
    values.forEach((value, i) => { text += `<para${i + 1}>${value}</para${i + 1}>`; });
    return text;
  }

  function element(text, tag, from) {
    const open = `<${tag}>`;
    const close = `</${tag}>`;
    const start = text.indexOf(open, from);
    if (start < 0) return { value: undefined, end: from };
    const end = text.indexOf(close, start + open.length);
    if (end < 0) return { value: undefined, end: from };
    return { value: text.slice(start + open.length, end), end: end + close.length };
  }

  /**
   * Splits an answer into its fields. Elements a method does not send are undefined.
   * @param {string} text
   * @returns {{name: string, retData: string, cert?: string, sn?: string, sign?: string,
   *            errorCode: number, errorMessage: string, ok: boolean, raw: string}}
   */
  function parseAnswer(text) {
    const result = { raw: text };
    let at = 0;
    for (const tag of ["ocxMethod", "retData", "cert", "sn", "sign", "errorCode", "errorMessage"]) {
      const found = element(text, tag, at);
      if (found.value !== undefined) at = found.end;
      result[tag === "ocxMethod" ? "name" : tag] = found.value;
    }
    result.errorCode = result.errorCode === undefined ? NaN : Number.parseInt(result.errorCode, 10);
    result.errorMessage = result.errorMessage || "";
    result.retData = result.retData || "";
    result.name = result.name || "";
    result.ok = result.errorCode === SUCCESS;
    return result;
  }

  /**
   * Sends one request and resolves to the parsed answer.
   * @param {string} method @param {Array<string|number>} params
   * @param {{host?: string, port?: number, timeoutMs?: number}} [options]
   */
  function call(method, params, options) {
    const o = Object.assign({}, defaults, options || {});
    let request;
    try {
      request = buildRequest(method, params);
    } catch (e) {
      return Promise.reject(e);
    }
    return new Promise((resolve, reject) => {
      let settled = false;
      let opened = false;
      const ws = new WebSocket(`ws://${o.host}:${o.port}/`);
      const finish = (fn, value) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        try { ws.close(); } catch (_) { /* already closed */ }
        fn(value);
      };
      const timer = setTimeout(() => finish(reject, new QuillgateError("TIMEOUT",
        `no answer to ${method} within ${o.timeoutMs} ms`)), o.timeoutMs);
      ws.onopen = () => { opened = true; ws.send(request); };
      ws.onmessage = (event) => finish(resolve, parseAnswer(String(event.data)));
      ws.onerror = () => {
        if (!opened) {
          finish(reject, new QuillgateError("SERVICE_UNAVAILABLE",
            `the signing service is not running on ${o.host}:${o.port}`));
        }
      };
      ws.onclose = () => finish(reject, opened
        ? new QuillgateError("CLOSED", `the service closed the connection without answering ${method}`)
        : new QuillgateError("SERVICE_UNAVAILABLE", `the signing service is not running on ${o.host}:${o.port}`));
    });
  }

  const api = {
    SUCCESS, NOT_FOUND, QuillgateError, configure, buildRequest, parseAnswer, call,

    /** Opens the key. @param {object} [options] */
    init: (options) => call("BLicInit", [], options),
    /** Opens the key in the given mode (0: the first key; n: the n-th). @param {number} mode @param {object} [options] */
    softInit: (mode, options) => call("BLicSoftInit", [mode], options),
    /** Ends the session with the key. @param {object} [options] */
    end: (options) => call("BLicEnd", [], options),
    /** Logs in. @param {number} loginType @param {string} pin @param {object} [options] */
    login: (loginType, pin, options) => call("BLicLogin", [loginType, pin], options),
    /** Logs out. @param {object} [options] */
    logout: (options) => call("BLicLogout", [], options),
    /** Reads the licence certificate (base64 in retData). @param {string} pin @param {object} [options] */
    read: (pin, options) => call("BLicRead", [pin], options),
    /** Reads the key's serial number (retData). @param {object} [options] */
    getDevSerialNum: (options) => call("BLicGetDevSerialNum", [], options),

    /**
     * Reads extension values for a list of OIDs. certBase64 may be "" to use the key's certificate.
     * The answer gains values: one {oid, value, found} per OID; "0.6.3.1040.244" after the first
     * position fills sign (the certificate's signature) and "0.6.3.1040.245" fills sn.
     * @param {string} certBase64 @param {string[]} oids @param {object} [options]
     */
    readInfoByOid: async (certBase64, oids, options) => {
      const bad = oids.find((oid) => String(oid).includes("|") || String(oid) === "");
      if (bad !== undefined) throw new QuillgateError("BAD_VALUE", `OID "${bad}" must be non-empty and hold no "|"`);
      const answer = await call("BLicReadInfoByOID", [certBase64, oids.map((oid) => `${oid}|`).join("")], options);
      const parts = answer.retData.split("|");
      answer.values = answer.ok
        ? oids.map((oid, i) => ({ oid, value: parts[i], found: parts[i] !== undefined && parts[i] !== NOT_FOUND }))
        : [];
      return answer;
    },
    /** Reads one extension value (retData). @param {string} certBase64 @param {string} oid @param {object} [options] */
    readInfoByOidSingle: (certBase64, oid, options) => call("BLicReadInfoByOID", [certBase64, oid, ""], options),

    /**
     * Signs a text as PKCS#7 (base64 in retData). type 4 adds the certificate (cert), type 5 also
     * the serial number (sn).
     * @param {string} pin @param {string} text @param {number} algorithm @param {number} type @param {object} [options]
     */
    sign: (pin, text, algorithm, type, options) => call("BLicSign", [pin, text, algorithm, type], options),
    /**
     * Verifies a PKCS#7 signature of a text against a certificate; ok when it is valid.
     * @param {string} pin @param {number} digestAlgorithm @param {number} signatureAlgorithm
     * @param {string} certBase64 @param {string} text @param {string} signatureBase64 @param {object} [options]
     */
    verifySign: (pin, digestAlgorithm, signatureAlgorithm, certBase64, text, signatureBase64, options) =>
      call("BLicVerifySign", [pin, digestAlgorithm, signatureAlgorithm, certBase64, text, signatureBase64], options),
  };

  global.Quillgate = api;
})(globalThis);
