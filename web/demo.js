// The demo page: every button is one call of the Quillgate client.
"use strict";

const Q = window.Quillgate;
const $ = (id) => document.getElementById(id);

// What a person should do about each code, next to the service's own message.
const PLAIN_WORDS = {
  167772196: "Wrong PIN. Each wrong try uses up one of the key's remaining attempts.",
  167772197: "The PIN is blocked after too many wrong tries; it must be unblocked with the unblock PIN.",
  167772195: "The key was removed. Put the card back into the reader.",
  [-140114]: "No key found. Check that the card is in the reader.",
  167772188: "The key holds no licence certificate.",
  167772172: "The key could not be opened.",
  [-140123]: "A required field is empty.",
  [-140002]: "A value is not valid (too long, or badly formed).",
  [-140107]: "A value is not valid base64.",
  [-140124]: "The service did not understand the request.",
};

const CLIENT_WORDS = {
  SERVICE_UNAVAILABLE: "The signing service is not running on this computer. Start it and try again.",
  TIMEOUT: "The signing service did not answer in time.",
  CLOSED: "The signing service closed the connection without an answer.",
  BAD_VALUE: "A value holds text the request format cannot carry.",
};

function show(outputId, ok, text, code, detail) {
  const out = $(outputId);
  out.className = "result " + (ok ? "ok" : "bad");
  out.textContent = text;
  if (code !== undefined) {
    const span = document.createElement("span");
    span.className = "code";
    span.textContent = `code ${code}${detail ? " · " + detail : ""}`;
    out.appendChild(span);
  }
}

function showAnswer(outputId, answer, successText) {
  if (answer.ok) {
    show(outputId, true, successText, answer.errorCode, answer.errorMessage);
  } else {
    const words = PLAIN_WORDS[answer.errorCode] || "The operation failed.";
    show(outputId, false, words, answer.errorCode, [answer.name, answer.errorMessage].filter(Boolean).join(" · "));
  }
}

function showFailure(outputId, error) {
  if (error instanceof Q.QuillgateError) {
    show(outputId, false, CLIENT_WORDS[error.kind] || error.message, error.kind, error.message);
  } else {
    show(outputId, false, String(error));
  }
}

async function run(outputId, button, work) {
  button.disabled = true;
  show(outputId, true, "Working…");
  try {
    await work();
  } catch (error) {
    showFailure(outputId, error);
  } finally {
    button.disabled = false;
  }
}

function options() {
  const port = Number.parseInt($("port").value, 10) || 6980;
  $("port-shown").textContent = String(port);
  return { port };
}

$("serial").addEventListener("click", () => run("key-result", $("serial"), async () => {
  const answer = await Q.getDevSerialNum(options());
  showAnswer("key-result", answer, `Serial number ${answer.retData}`);
}));

$("read").addEventListener("click", () => run("key-result", $("read"), async () => {
  const answer = await Q.read($("pin").value, options());
  if (answer.ok) $("cert").value = answer.retData;
  showAnswer("key-result", answer, "Licence certificate read.");
}));

$("lookup").addEventListener("click", () => run("oid-result", $("lookup"), async () => {
  const oids = $("oids").value.split(/[\s,]+/).filter(Boolean);
  const answer = await Q.readInfoByOid($("cert").value.trim(), oids, options());
  const body = $("oid-table").querySelector("tbody");
  body.replaceChildren();
  for (const { oid, value, found } of answer.values) {
    const row = body.insertRow();
    row.insertCell().textContent = oid;
    row.insertCell().textContent = found ? value : "(not in the licence)";
  }
  $("oid-table").hidden = !answer.ok;
  showAnswer("oid-result", answer, `${answer.values.filter((v) => v.found).length} of ${oids.length} found.`);
}));

let signed = null;  // what the last signature covers, for verification

$("sign").addEventListener("click", () => run("sign-result", $("sign"), async () => {
  const text = $("text").value;
  const algorithm = Number($("algorithm").value);
  const answer = await Q.sign($("pin").value, text, algorithm, 4, options());  // type 4: with the certificate
  if (answer.ok) {
    $("signature").value = answer.retData;
    signed = { text, algorithm, cert: answer.cert };
    $("verify").disabled = false;
  }
  showAnswer("sign-result", answer, "Signed.");
}));

$("verify").addEventListener("click", () => run("sign-result", $("verify"), async () => {
  if (!signed) return;
  const answer = await Q.verifySign($("pin").value, signed.algorithm, 1, signed.cert, $("text").value,
                                    $("signature").value.trim(), options());
  showAnswer("sign-result", answer, "The signature is valid for this text.");
}));
