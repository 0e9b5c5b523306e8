/*
 * Builds the single HTML page: a fixed head with styles, one section per camera number, and a
 * fixed script that fills the sections. The script looks up the section ids "camN", the state,
 * when, light and reason classes, and each img's data-src, so renaming either side needs the
 * other. The script polls status.json every second and gives each poll 2.5 seconds. It shows the
 * banner while polls fail and reopens every stream once one succeeds again.
 */
#include "WebPage.h"

namespace {
const char* const kHead = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Fotello</title>
<style>
body{margin:0;font-family:sans-serif;background:#202124;color:#eee}
main{display:flex;flex-wrap:wrap;gap:12px;padding:12px}
section{flex:0 1 auto;max-width:100%;box-sizing:border-box;background:#303134;border-radius:6px;padding:8px}
img{display:block;max-width:100%;height:auto;background:#000;min-width:160px;min-height:120px}
.offline .state{color:#999}
#connection{margin:0;padding:8px 12px;background:#5c1f1f;color:#ffb3b3;font-weight:bold}
h2{font-size:1.1em;margin:4px 0}
.state{font-weight:bold}.lost{color:#ff6b6b}.alternative{color:#ffd166}.running{color:#7bd88f}
.info{font-size:.9em;margin:4px 0}
</style></head><body><p id="connection" hidden>connection lost</p><main>
)html";

// show() matches each status entry to its section by camera number and ignores an entry with no
// section. reopen() adds the current time as a query so the browser never reuses a frozen stream.
// poll() schedules itself one second after each attempt, whether it succeeded or failed.
const char* const kScript = R"html(</main>
<script>
"use strict";
function show(c){
  const box=document.getElementById("cam"+c.camera);
  if(!box)return;
  box.querySelector("h2").textContent=c.name||("Camera "+c.camera);
  const state=box.querySelector(".state");
  state.textContent=c.state+(c.alternativeActive&&c.state!=="alternative"?" (alternative picture)":"");
  state.className="state "+c.state;
  box.querySelector(".when").textContent=c.lastSnapshot?new Date(c.lastSnapshot).toLocaleString():"no snapshot yet";
  box.querySelector(".light").textContent=c.lightLevel===null?"":"light level "+c.lightLevel;
  box.querySelector(".reason").textContent=c.state==="lost"?c.lostReason:"";
}
const banner=document.getElementById("connection");
// Each picture opened anew (a stream that froze when the server went away
// may never report an error).
function reopen(){
  document.querySelectorAll("img").forEach(img=>{img.src=img.dataset.src+"?"+Date.now();});
}
async function poll(){
  const timeout=new AbortController();
  const timer=setTimeout(()=>timeout.abort(),2500);
  try{
    const answer=await fetch("status.json",{cache:"no-store",signal:timeout.signal});
    if(!answer.ok)throw new Error(answer.status);
    const status=await answer.json();
    status.cameras.forEach(show);
    if(!banner.hidden){banner.hidden=true;document.body.classList.remove("offline");reopen();}
  }catch(e){
    banner.hidden=false;
    document.body.classList.add("offline");
  }
  clearTimeout(timer);
  setTimeout(poll,1000);
}
// A stream that broke (the server restarted, the network dropped) is opened again.
document.querySelectorAll("img").forEach(img=>{
  img.onerror=()=>setTimeout(()=>{img.src=img.dataset.src+"?"+Date.now();},2000);
});
poll();
</script></body></html>
)html";
}  // namespace

std::string WebPageHtml(int firstCamera, int lastCamera) {
    std::string html = kHead;
    // With cameras 1 to 2 the page gets sections cam1 and cam2; with the first above the last it
    // gets none.
    for (int n = firstCamera; n <= lastCamera; ++n) {
        const std::string id = std::to_string(n);
        // The status above the picture: on a phone it is seen without scrolling.
        html += "<section id=\"cam" + id + "\"><h2>Camera " + id + "</h2>";
        html +=
            "<p class=\"info\"><span class=\"state\"></span> · <span class=\"when\"></span>"
            " · <span class=\"light\"></span></p><p class=\"info reason lost\"></p>";
        // data-src keeps the plain URL so the script can add a fresh query on each reopen without
        // stacking one on another.
        html += "<img alt=\"Camera " + id + "\" src=\"cam" + id + ".mjpg\" data-src=\"cam" + id +
                ".mjpg\">";
        html += "</section>\n";
    }
    return html + kScript;
}
