// Opens Fotello's page in headless chromium at a phone's width: both
// camera pictures must change within 5 seconds without a reload, camera 2's
// lost state with its reason must appear, and a screenshot is saved for
// the caller to check. The server then goes away: the page must say
// "connection lost" within a few seconds and pick up by itself when it is
// back. On a desktop's width the pictures keep their own size with the status
// above them.
// Usage: node page_test.mjs URL SCREENSHOT LOSE_FILE GONE_FILE
// (the server loses camera 2 once LOSE_FILE exists, and is gone while
// GONE_FILE exists).
import { rmSync, writeFileSync } from "node:fs";
import puppeteer from "puppeteer-core";

const [url, screenshotPath, loseFile, goneFile] = process.argv.slice(2);
const executablePath = process.env.CHROMIUM || "/usr/bin/chromium";

function fail(message) {
  console.error("page test: " + message);
  process.exitCode = 1;
}

const browser = await puppeteer.launch({
  executablePath,
  headless: true,
  args: ["--no-sandbox"],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 1400, deviceScaleFactor: 1 });
  let loads = 0;
  page.on("load", () => loads++);
  await page.goto(url, { waitUntil: "domcontentloaded" });

  const pictures = await page.$$("img");
  if (pictures.length !== 2) fail(`expected 2 pictures, found ${pictures.length}`);
  // Each picture as the browser paints it, twice, five seconds apart.
  await page.waitForFunction(() => [...document.images].every((i) => i.naturalWidth > 0), { timeout: 10000, polling: 200 });
  const before = await Promise.all(pictures.map((p) => p.screenshot({ encoding: "base64" })));
  await new Promise((resolve) => setTimeout(resolve, 5000));
  const after = await Promise.all(pictures.map((p) => p.screenshot({ encoding: "base64" })));
  before.forEach((shot, i) => {
    if (shot === after[i]) fail(`camera ${i + 1}'s picture did not change in 5 seconds`);
  });
  const width = await page.evaluate(() => document.images[0].getBoundingClientRect().width);
  if (width > 390) fail(`the picture is ${width} pixels wide on a 390 pixel screen`);
  const scrolls = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
  if (scrolls) fail("the page scrolls sideways on a phone");

  // Camera 2 is lost now: the page says so by itself.
  writeFileSync(loseFile, "");
  await page.waitForFunction(
    () => document.querySelector("#cam2 .state")?.textContent === "lost" &&
          document.querySelector("#cam2 .reason")?.textContent.includes("connection refused"),
    { timeout: 20000, polling: 250 }
  ).catch(() => fail("camera 2's lost state and reason did not appear"));
  const names = await page.evaluate(() => [...document.querySelectorAll("h2")].map((h) => h.textContent));
  if (names.join("|") !== "Garden|Front door") fail(`camera names are ${names.join("|")}`);
  await page.screenshot({ path: screenshotPath });

  // The server goes away: within five seconds the page says so.
  if (await page.evaluate(() => !document.getElementById("connection").hidden)) fail("connection lost shown while connected");
  writeFileSync(goneFile, "");
  await page.waitForFunction(() => !document.getElementById("connection").hidden &&
                                    document.getElementById("connection").textContent === "connection lost",
                             { timeout: 5000, polling: 100 })
    .catch(() => fail("\"connection lost\" did not appear within 5 seconds of the server going"));
  // Back: the notice goes and the pictures move again, without a reload.
  rmSync(goneFile);
  await page.waitForFunction(() => document.getElementById("connection").hidden, { timeout: 10000, polling: 100 })
    .catch(() => fail("\"connection lost\" stayed after the server came back"));
  await page.waitForFunction(() => [...document.images].every((i) => i.naturalWidth > 0), { timeout: 10000, polling: 200 });
  const back = await pictures[0].screenshot({ encoding: "base64" });
  await new Promise((resolve) => setTimeout(resolve, 3000));
  if (back === await pictures[0].screenshot({ encoding: "base64" })) fail("camera 1's picture does not move after the server came back");
  if (loads !== 1) fail(`the page loaded ${loads} times`);

  // A desktop's width: each picture at its own size, the status above it.
  const desktop = await browser.newPage();
  await desktop.setViewport({ width: 1280, height: 900, deviceScaleFactor: 1 });
  await desktop.goto(url, { waitUntil: "domcontentloaded" });
  await desktop.waitForFunction(() => [...document.images].every((i) => i.naturalWidth > 0), { timeout: 10000, polling: 200 });
  const layout = await desktop.evaluate(() => [...document.images].map((i) => ({
    shown: i.getBoundingClientRect().width,
    natural: i.naturalWidth,
    top: i.getBoundingClientRect().top,
    stateBottom: i.closest("section").querySelector(".state").getBoundingClientRect().bottom,
  })));
  layout.forEach((l, i) => {
    if (l.shown !== l.natural) fail(`camera ${i + 1}'s ${l.natural} pixel picture is shown ${l.shown} wide`);
    if (l.stateBottom > l.top) fail(`camera ${i + 1}'s status is below its picture`);
    if (l.top > 200) fail(`camera ${i + 1}'s picture starts ${l.top} pixels down`);
  });
} finally {
  await browser.close();
}
