// Loads HTML reports in headless Chromium and checks them from the DOM:
//   node check_page.mjs PAGE EXPECT_JSON [SCREENSHOT.png] [PAGE EXPECT_JSON [SCREENSHOT.png]]...
// (a screenshot argument ends in .png). EXPECT_JSON holds what the page must show, by
// CSS selector count and by text:
//   {"counts": {"svg.lv": 18, ".row.dup": 3}, "texts": ["</svg><script>alert(1)</script>"]}
// and by drawing: "figures": [{"caption": "several men", "counts": {"circle.m": 2}}]
// counts within the first figure whose caption holds the text. "wholeWords": [SELECTOR]
// checks that no word (a run of characters between spaces) of those elements that fits
// on one of their lines is broken over two, and that the page is no wider than the window.
// "json": {"levels": N, "words": [...]}, the problems of the run's JSON report: the page
// shows every word, and N levels with problems ('.probs').
// "distinct": [[SELECTOR_A, SELECTOR_B]] checks that the first elements of the two look
// different (their fill, stroke and stroke width as drawn).
// Every page must also: be allowed its style sheet and script by the policy, load without
// a request leaving the file, show no dialog, log no console error or page error, hold no
// script but its own and no element an injected payload would make, and its script must
// work (the canonical-forms button opens every <details class="canon"> and closes them).
// With "screenshotOpen": true the screenshot shows the canonical forms open; with
// "screenshotOf": SELECTOR it shows that element alone.
// "pairs" lists the page's pairs of variants in order, each as
//   {"caption": "~2 one more box and target", "changes": [[2, 3], [3, 3]]}
// (the changed squares by row and column of the later level's drawing, from 1): each
// pair has two drawings showing the same squares, each drawing outlines exactly those
// squares, and the caption carries the labels. "variantCounts" lists the head's pairs
// per distance, 0 to K.
// Prints the load time of each page (until the first frames after the load event are
// drawn) and what failed; exits 1 when anything failed.
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const checks = [];
for (const arg of process.argv.slice(2)) {
  const last = checks[checks.length - 1];
  if (!last || (last.expect !== undefined && (last.screenshot !== undefined || !arg.endsWith('.png')))) {
    checks.push({ page: arg });
  } else if (last.expect === undefined) {
    last.expect = JSON.parse(arg);
  } else {
    last.screenshot = arg;
  }
}
if (checks.length === 0 || checks.some((c) => c.expect === undefined)) {
  console.error('usage: node check_page.mjs PAGE EXPECT_JSON [SCREENSHOT.png] ...');
  process.exit(2);
}

let failed = false;

// The policy allows the page's style sheet and script by hash: name the right hash when
// one of them changed without its hash.
function checkPolicy(pagePath, fail) {
  const html = readFileSync(pagePath, 'utf8');
  for (const tag of ['style', 'script']) {
    const body = html.match(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`));
    const hash = body && `'sha256-${createHash('sha256').update(body[1], 'utf8').digest('base64')}'`;
    if (!hash || !html.includes(`${tag}-src ${hash}`)) {
      fail(`the policy does not allow the page's ${tag}; its hash is ${hash}`);
    }
  }
}

// The pairs of variants as the DOM shows them: per pair, its caption and, per drawing,
// the squares shown (the viewBox) and the squares outlined, in the drawing's own units
// made relative to the top left square shown.
function readPairs() {
  return [...document.querySelectorAll('figure.pair')].map((pair) => ({
    caption: pair.querySelector('figcaption.labels')?.textContent ?? '',
    drawings: [...pair.querySelectorAll('svg.lv')].map((svg) => {
      const box = svg.viewBox.baseVal;
      return {
        box: [box.width, box.height],
        left: box.x,
        top: box.y,
        outlined: [...svg.querySelectorAll('rect.v')].map(
          (r) => [Math.floor(r.y.baseVal.value - box.y), Math.floor(r.x.baseVal.value - box.x)]),
      };
    }),
  }));
}

function checkPairs(pairs, want, fail) {
  if (pairs.length !== want.length) fail(`${pairs.length} pairs of variants, expected ${want.length}`);
  const key = (squares) => JSON.stringify([...squares].map(String).sort());
  pairs.forEach((pair, i) => {
    const w = want[i];
    if (!w) return;
    if (pair.caption !== w.caption) fail(`pair ${i + 1}: caption "${pair.caption}", expected "${w.caption}"`);
    if (pair.drawings.length !== 2) {
      fail(`pair ${i + 1}: ${pair.drawings.length} drawings, expected 2`);
      return;
    }
    const [a, b] = pair.drawings;
    if (String(a.box) !== String(b.box)) fail(`pair ${i + 1}: the drawings show ${a.box} and ${b.box} squares`);
    // The later level's drawing has its own row 1, column 1 at unit (0, 0), which lies
    // (top, left) from the first square shown.
    const changes = w.changes.map(([row, col]) => [row - 1 - a.top, col - 1 - a.left]);
    for (const [side, d] of [['later', a], ['earlier', b]]) {
      if (d.outlined.length !== w.changes.length || key(d.outlined) !== key(changes)) {
        fail(`pair ${i + 1}: the ${side} drawing outlines ${JSON.stringify(d.outlined)}, expected ${JSON.stringify(changes)}`);
      }
    }
  });
}

async function checkPage(context, { page: pagePath, expect, screenshot }) {
  const failures = [];
  const fail = (what) => failures.push(what);
  checkPolicy(pagePath, fail);
  const page = await context.newPage();
  const url = pathToFileURL(resolve(pagePath)).href;
  page.on('dialog', async (dialog) => {
    fail(`a dialog opened: ${dialog.type()} "${dialog.message()}"`);
    await dialog.dismiss();
  });
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') {
      fail(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => fail(`page error: ${error.message}`));
  page.on('request', (request) => {
    if (request.url() !== url && !request.url().startsWith('data:')) {
      fail(`request to ${request.url()}`);
    }
  });
  try {
    const started = Date.now();
    await page.goto(url, { waitUntil: 'load', timeout: 300000 });
    await page.evaluate(() => new Promise(
      (done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
    const loadMs = Date.now() - started;

    const dom = await page.evaluate((texts) => {
      const scripts = [...document.querySelectorAll('script')];
      const handlers = [...document.querySelectorAll('*')].filter(
        (e) => [...e.attributes].some((a) => a.name.toLowerCase().startsWith('on')));
      const foreign = document.querySelectorAll(
        'img, iframe, object, embed, link, base, form, svg script, foreignObject, [style]');
      const body = document.body.textContent;
      return {
        scripts: scripts.length,
        scriptOutsideBody: scripts.filter((s) => s.parentElement !== document.body).length,
        handlers: handlers.map((e) => e.outerHTML.slice(0, 80)),
        foreign: [...foreign].map((e) => e.outerHTML.slice(0, 80)),
        missingTexts: texts.filter((t) => !body.includes(t)),
        pwned: typeof window.pwned !== 'undefined' || document.title !== 'plenvik report',
      };
    }, [...(expect.texts || []), ...(expect.json ? expect.json.words : [])]);
    if (dom.scripts !== 1 || dom.scriptOutsideBody !== 0) {
      fail(`expected the page's own script only, found ${dom.scripts} script elements`);
    }
    for (const h of dom.handlers) fail(`element with an event handler: ${h}`);
    for (const e of dom.foreign) fail(`element the page never writes: ${e}`);
    for (const t of dom.missingTexts) fail(`text not shown as text: ${JSON.stringify(t)}`);
    if (dom.pwned) fail('a global or the title was changed by injected code');

    if (expect.pairs) checkPairs(await page.evaluate(readPairs), expect.pairs, fail);
    if (expect.variantCounts) {
      const counts = await page.locator('table.vcounts tbody td').allTextContents();
      if (JSON.stringify(counts) !== JSON.stringify(expect.variantCounts.map(String))) {
        fail(`pairs per distance in the head: ${JSON.stringify(counts)}, expected ${JSON.stringify(expect.variantCounts)}`);
      }
    }

    for (const [selector, want] of Object.entries(expect.counts || {})) {
      const got = await page.locator(selector).count();
      if (got !== want) fail(`${selector}: ${got} elements, expected ${want}`);
    }

    if (expect.json) {
      const got = await page.locator('.probs').count();
      if (got !== expect.json.levels) {
        fail(`${got} levels with problems on the page, ${expect.json.levels} in the JSON report`);
      }
    }

    for (const { caption, counts } of expect.figures || []) {
      const figure = page.locator('figure', {
        has: page.locator('figcaption', { hasText: caption }),
      }).first();
      if (await figure.count() === 0) {
        fail(`no figure whose caption holds ${JSON.stringify(caption)}`);
        continue;
      }
      for (const [selector, want] of Object.entries(counts)) {
        const got = await figure.locator(selector).count();
        if (got !== want) {
          fail(`figure "${caption}": ${selector}: ${got} elements, expected ${want}`);
        }
      }
    }

    if (expect.wholeWords) {
      const layout = await page.evaluate((selectors) => {
        const broken = [];
        for (const element of document.querySelectorAll(selectors.join(','))) {
          const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            for (const word of node.data.matchAll(/\S+/g)) {
              const range = document.createRange();
              range.setStart(node, word.index);
              range.setEnd(node, word.index + word[0].length);
              const rects = [...range.getClientRects()];
              const tops = new Set(rects.map((r) => Math.round(r.top)));
              const width = rects.reduce((sum, r) => sum + r.width, 0);
              if (tops.size > 1 && width <= element.clientWidth) broken.push(word[0]);
            }
          }
        }
        return { broken, wide: document.documentElement.scrollWidth > window.innerWidth };
      }, expect.wholeWords);
      for (const word of layout.broken) fail(`the word ${JSON.stringify(word)} is broken over two lines`);
      if (layout.wide) fail('the page is wider than the window');
    }

    for (const [a, b] of expect.distinct || []) {
      const looks = await page.evaluate(([sa, sb]) => [sa, sb].map((selector) => {
        const element = document.querySelector(selector);
        if (!element) return null;
        const style = getComputedStyle(element);
        return `${style.fill} ${style.stroke} ${style.strokeWidth}`;
      }), [a, b]);
      if (looks[0] === null || looks[1] === null) {
        fail(`no element for ${looks[0] === null ? a : b}`);
      } else if (looks[0] === looks[1]) {
        fail(`${a} and ${b} look the same: ${looks[0]}`);
      }
    }

    // The script: one click opens every canonical form, a second closes them again.
    const button = page.locator('#canon-all');
    const detailCount = await page.locator('details.canon').count();
    if (await button.count() !== 1) fail('no button for the canonical forms');
    if (detailCount > 0 && expect.clickCanonical !== false) {
      await button.click();
      const open = await page.locator('details.canon[open]').count();
      if (open !== detailCount) fail(`the button opened ${open} of ${detailCount} canonical forms`);
      if (screenshot && expect.screenshotOpen) {
        await page.screenshot({ path: screenshot, fullPage: true });
      }
      await button.click();
      const still = await page.locator('details.canon[open]').count();
      if (still !== 0) fail(`the button left ${still} canonical forms open`);
    }

    if (screenshot && expect.screenshotOf) {
      await page.locator(expect.screenshotOf).screenshot({ path: screenshot });
    } else if (screenshot && !expect.screenshotOpen) {
      await page.screenshot({ path: screenshot, fullPage: true });
    }
    console.log(`${pagePath}: loaded in ${loadMs} ms`);
  } catch (error) {
    fail(`could not check the page: ${error.message}`);
  }
  await page.close();
  for (const f of failures) console.error(`FAIL ${pagePath}: ${f}`);
  if (failures.length > 0) failed = true;
}

const userDataDir = mkdtempSync(join(tmpdir(), 'plenvik-chromium-'));
let context;
try {
  context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 1200, height: 900 },
  });
  for (const check of checks) await checkPage(context, check);
} catch (error) {
  console.error(`FAIL: could not run Chromium: ${error.message}`);
  failed = true;
} finally {
  if (context) await context.close();
  rmSync(userDataDir, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
