// Points each provider's own client library at the model stand-in (its base address is
// the last argument): a scripted reply with text, a tool call and usage; an error reply;
// and a demo conversation whose tool call holds what the user wrote.
import Anthropic from '@anthropic-ai/sdk';
import { GoogleGenAI } from '@google/genai';
import OpenAI from 'openai';
import assert from 'node:assert/strict';

const base = process.argv[process.argv.length - 1];
// The server is started with this key (run_check.sh), so each client's own way of sending it is checked too.
const apiKey = 'check-key';

async function control(path, body) {
  const response = await fetch(`${base}/_test/${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
  assert.equal(response.status, 200, `${path}: ${await response.text()}`);
}

const scripted = {
  id: 'reply-1',
  text: ['Hel', 'lo'],
  tool_calls: [{ id: 'call_1', name: 'report', arguments: ['{"outcome":', '"done"}'] }],
  usage: { input: 12, output: 7 },
};

const userText = 'Please save the contact Anna Berg, phone +44 20 7946 0958, we met on 14 March 2026';
const contactSchema = {
  type: 'object',
  properties: {
    name: { type: 'string', description: 'Full name' },
    phone: { type: 'string' },
    date: { type: 'string', format: 'date', description: 'When they met' },
  },
  required: ['name', 'phone', 'date'],
};
const expectedContact = { name: 'Anna Berg', phone: '+44 20 7946 0958', date: '2026-03-14' };

async function checkOpenAi() {
  const client = new OpenAI({ apiKey, baseURL: `${base}/v1`, maxRetries: 0 });
  const tools = [{ type: 'function', function: { name: 'save_contact', description: 'Save a contact', parameters: contactSchema } }];

  await control('scripts', { format: 'openai', reply: scripted, split_every: 9 });
  const stream = await client.chat.completions.create({
    model: 'demo', messages: [{ role: 'user', content: 'hi' }], tools, stream: true, stream_options: { include_usage: true },
  });
  let text = '';
  let args = '';
  let name = '';
  let usage;
  let finish;
  for await (const chunk of stream) {
    const choice = chunk.choices[0];
    if (chunk.usage) usage = chunk.usage;
    if (!choice) continue;
    text += choice.delta.content ?? '';
    for (const call of choice.delta.tool_calls ?? []) {
      name ||= call.function?.name ?? '';
      args += call.function?.arguments ?? '';
    }
    finish = choice.finish_reason ?? finish;
  }
  assert.equal(text, 'Hello');
  assert.equal(name, 'report');
  assert.deepEqual(JSON.parse(args), { outcome: 'done' });
  assert.equal(finish, 'tool_calls');
  assert.equal(usage.prompt_tokens, 12);
  assert.equal(usage.completion_tokens, 7);

  await control('scripts', { format: 'openai', error: { status: 400, message: 'Bad tool schema' } });
  await assert.rejects(
    client.chat.completions.create({ model: 'demo', messages: [{ role: 'user', content: 'hi' }], stream: true }),
    (e) => e instanceof OpenAI.APIError && e.status === 400 && e.message.includes('Bad tool schema'));

  const demo = await client.chat.completions.create({ model: 'demo', messages: [{ role: 'user', content: userText }], tools, stream: true });
  let demoArgs = '';
  let demoName = '';
  for await (const chunk of demo)
    for (const call of chunk.choices[0]?.delta.tool_calls ?? []) {
      demoName ||= call.function?.name ?? '';
      demoArgs += call.function?.arguments ?? '';
    }
  assert.equal(demoName, 'save_contact');
  assert.deepEqual(JSON.parse(demoArgs), expectedContact);
}

async function checkAnthropic() {
  const client = new Anthropic({ apiKey, baseURL: base, maxRetries: 0 });
  const tools = [{ name: 'save_contact', description: 'Save a contact', input_schema: contactSchema }];

  await control('scripts', { format: 'anthropic', reply: { ...scripted, reasoning: ['Thinking'], signature: 'sig-1' }, split_every: 11 });
  const message = await client.messages.stream({ model: 'demo', max_tokens: 1024, messages: [{ role: 'user', content: 'hi' }], tools }).finalMessage();
  assert.deepEqual(message.content.map((b) => b.type), ['thinking', 'text', 'tool_use']);
  assert.equal(message.content[0].signature, 'sig-1');
  assert.equal(message.content[1].text, 'Hello');
  assert.equal(message.content[2].name, 'report');
  assert.deepEqual(message.content[2].input, { outcome: 'done' });
  assert.equal(message.stop_reason, 'tool_use');
  assert.equal(message.usage.input_tokens, 12);
  assert.equal(message.usage.output_tokens, 7);

  await control('scripts', { format: 'anthropic', error: { status: 400, message: 'Bad tool schema' } });
  await assert.rejects(
    client.messages.create({ model: 'demo', max_tokens: 1024, messages: [{ role: 'user', content: 'hi' }] }),
    (e) => e instanceof Anthropic.APIError && e.status === 400 && e.error?.error?.type === 'invalid_request_error'
      && e.message.includes('Bad tool schema'));

  const demo = await client.messages.stream({ model: 'demo', max_tokens: 1024, messages: [{ role: 'user', content: userText }], tools }).finalMessage();
  const call = demo.content.find((b) => b.type === 'tool_use');
  assert.ok(call, JSON.stringify(demo.content));
  assert.equal(call.name, 'save_contact');
  assert.deepEqual(call.input, expectedContact);
}

async function checkGemini() {
  const ai = new GoogleGenAI({ apiKey, httpOptions: { baseUrl: base } });
  const config = { tools: [{ functionDeclarations: [{ name: 'save_contact', description: 'Save a contact', parameters: {
    type: 'OBJECT',
    properties: { name: { type: 'STRING' }, phone: { type: 'STRING' }, date: { type: 'STRING', format: 'date' } },
    required: ['name', 'phone', 'date'] } }] }] };

  await control('scripts', { format: 'gemini', reply: { ...scripted, tool_calls: [{ id: 'fc1', name: 'report', arguments: { outcome: 'done' } }] }, split_every: 13 });
  let text = '';
  const calls = [];
  let usage;
  for await (const chunk of await ai.models.generateContentStream({ model: 'gemini-demo', contents: 'hi', config })) {
    text += (chunk.candidates?.[0]?.content?.parts ?? []).filter((p) => p.text).map((p) => p.text).join('');
    calls.push(...(chunk.functionCalls ?? []));
    usage = chunk.usageMetadata ?? usage;
  }
  assert.equal(text, 'Hello');
  assert.equal(calls.length, 1);
  assert.equal(calls[0].name, 'report');
  assert.deepEqual(calls[0].args, { outcome: 'done' });
  assert.equal(usage.promptTokenCount, 12);
  assert.equal(usage.candidatesTokenCount, 7);

  await control('scripts', { format: 'gemini', error: { status: 400, message: 'Bad tool schema' } });
  await assert.rejects(
    (async () => { for await (const _ of await ai.models.generateContentStream({ model: 'gemini-demo', contents: 'hi' })) { /* none */ } })(),
    (e) => e.status === 400 && String(e.message).includes('Bad tool schema'));

  const demoCalls = [];
  for await (const chunk of await ai.models.generateContentStream({ model: 'gemini-demo', contents: userText, config }))
    demoCalls.push(...(chunk.functionCalls ?? []));
  assert.equal(demoCalls.length, 1);
  assert.equal(demoCalls[0].name, 'save_contact');
  assert.deepEqual(demoCalls[0].args, expectedContact);
}

for (const [name, check] of [['openai', checkOpenAi], ['anthropic', checkAnthropic], ['gemini', checkGemini]]) {
  await check();
  console.log(`${name}: ok`);
}
