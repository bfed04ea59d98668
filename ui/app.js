// The page's behaviour: probes the typed or opened link, shows the video and its choices, and runs
// one download at a time with its progress. Everything native goes through the shell's page API.

const MODES = ['videoAudio', 'audio', 'video'];
const FOLDER_KEY = 'outputDir';

// Without the page API this throws, and the page stays as the document left it.
const { core, app, path, deepLink, dialog, opener } = window.__SHELL__;

const $ = (id) => document.getElementById(id);
const el = {
  url: $('url'),
  loader: $('loader'),
  options: $('options'),
  modes: $('modes'),
  qualities: $('qualities'),
  folder: $('folder'),
  chooseFolder: $('choose-folder'),
  download: $('download'),
  cancel: $('cancel'),
  progress: $('progress'),
  progressFill: $('progress-fill'),
  progressText: $('progress-text'),
  status: $('status'),
  reveal: $('reveal'),
  preview: $('preview'),
  thumbnail: $('thumbnail'),
  duration: $('duration'),
  title: $('title'),
};

let video = null;
let videoUrl = null;
let mode = 'videoAudio';
let choice = null;
let savedFile = null;
let downloading = false;
let pendingUrl = null;
let fetchId = 0;
let debounce;

function setStatus(text, tone = '') {
  // Not textContent: WebKit misses that the status row's :has(.status:empty) changed when
  // textContent first fills the empty element, and the row stays undisplayed.
  el.status.replaceChildren(text);
  el.status.dataset.tone = tone;
  el.reveal.hidden = tone !== 'success';
}

function setProgress(percent) {
  el.progressFill.style.width = `${percent}%`;
  el.progressText.textContent = `${percent.toFixed(1)}%`;
}

function formatDuration(seconds) {
  if (!seconds || typeof seconds !== 'number') return '';
  const total = Math.floor(seconds);
  const parts = [Math.floor(total / 3600), Math.floor(total / 60) % 60, total % 60];
  if (parts[0] === 0) parts.shift();
  return parts.map((part, i) => (i === 0 ? String(part) : String(part).padStart(2, '0'))).join(':');
}

function showVideo(next, url = null) {
  video = next;
  videoUrl = url;
  el.options.hidden = video === null;
  el.preview.hidden = video === null;
  el.progress.hidden = true;
  if (video === null) return;
  el.title.textContent = video.title;
  el.duration.textContent = formatDuration(video.duration);
  if (typeof video.thumbnail === 'string' && video.thumbnail !== '') el.thumbnail.src = video.thumbnail;
  else el.thumbnail.removeAttribute('src');
  if (video.choices[mode].length === 0) mode = MODES.find((key) => video.choices[key].length > 0);
  choice = video.choices[mode][0];
  render();
}

function render() {
  for (const chip of el.modes.children) {
    chip.classList.toggle('chip--active', chip.dataset.mode === mode);
    chip.disabled = downloading || video.choices[chip.dataset.mode].length === 0;
  }
  // The chips are built anew: the one standing where the focused chip stood takes the focus over,
  // so that a chip chosen from the keyboard keeps it.
  const focusedAt = [...el.qualities.children].indexOf(document.activeElement);
  el.qualities.replaceChildren(
    ...video.choices[mode].map((item) => {
      const chip = document.createElement('button');
      chip.type = 'button';
      chip.className = item === choice ? 'chip chip--active' : 'chip';
      chip.textContent = item.label;
      chip.disabled = downloading;
      chip.addEventListener('click', () => {
        choice = item;
        render();
      });
      return chip;
    }),
  );
  el.qualities.children[focusedAt]?.focus();
  el.url.disabled = downloading;
  el.chooseFolder.disabled = downloading;
  el.download.disabled = downloading;
  el.cancel.hidden = !downloading;
}

async function fetchVideo(url) {
  const id = ++fetchId;
  showVideo(null);
  setStatus('');
  el.loader.hidden = false;
  await core.invoke('fetch_video', { url }).then(
    (result) => {
      if (id === fetchId) showVideo(result, url);
    },
    (error) => {
      if (id === fetchId) setStatus(String(error), 'error');
    },
  );
  if (id === fetchId) el.loader.hidden = true;
}

function onUrlChanged() {
  clearTimeout(debounce);
  const url = el.url.value.trim();
  if (url !== '' && url === videoUrl) return;
  if (url === '') {
    fetchId += 1; // the answer of a running probe no longer counts
    showVideo(null);
    setStatus('');
    el.loader.hidden = true;
    return;
  }
  debounce = setTimeout(() => {
    if (downloading) pendingUrl = url;
    else fetchVideo(url);
  }, 400);
}

function onUrlKeydown(keydown) {
  if (keydown.key !== 'Enter') return;
  clearTimeout(debounce);
  const url = el.url.value.trim();
  if (url !== '') fetchVideo(url);
}

function openVideoUrl(url) {
  if (downloading) {
    pendingUrl = url;
    return;
  }
  el.url.value = url;
  onUrlChanged(); // a value set by script raises no "input" event
}

function openDeepLink(link) {
  let url;
  try {
    url = new URL(link).searchParams.get('url');
  } catch {
    return; // not a URL
  }
  if (url) openVideoUrl(url);
}

async function download() {
  downloading = true;
  render();
  setProgress(0);
  el.progress.hidden = false;
  setStatus('Скачиваю…');
  const onProgress = new core.Channel();
  onProgress.onmessage = (message) => {
    if (message.stage === 'downloading') setProgress(message.percent);
    else setStatus('Склеиваю видео и звук…');
  };
  try {
    const saved = await core.invoke('download', {
      url: videoUrl,
      format: choice.format,
      size: choice.size,
      outputDir: el.folder.textContent,
      onProgress,
    });
    if (saved) {
      savedFile = saved;
      setProgress(100);
      setStatus(`Готово: ${saved}`, 'success');
    } else {
      el.progress.hidden = true;
      setStatus('Скачивание отменено.');
    }
  } catch (error) {
    setStatus(String(error), 'error');
  }
  downloading = false;
  render();
  if (pendingUrl !== null) {
    const url = pendingUrl;
    pendingUrl = null;
    openVideoUrl(url);
  }
}

function onModeClick(click) {
  const next = click.target.closest('[data-mode]')?.dataset.mode;
  if (!next || next === mode) return;
  mode = next;
  choice = video.choices[mode][0];
  render();
}

async function chooseFolder() {
  const picked = await dialog.open({ directory: true, multiple: false, defaultPath: el.folder.textContent });
  if (!picked) return;
  el.folder.textContent = picked;
  localStorage.setItem(FOLDER_KEY, picked);
}

// The window holds nothing but this page, so Tab and Shift+Tab move only through the page's own
// order of the controls that can take the focus, coming round at either end. Left to itself the web
// view would hand the keyboard to the window, which has nowhere else to put it and never gives it
// back: past the last control, and from where a control stood when it hid with the focus.
let tabbingFrom = null; // where the keys go on from: the last control focused or the last node clicked

function keepFocusInPage(keydown) {
  // WebKitGTK names the key of Shift+Tab "Unidentified"; its code is still "Tab".
  const tab = keydown.key === 'Tab' || keydown.code === 'Tab';
  if (!tab || keydown.altKey || keydown.ctrlKey || keydown.metaKey) return;
  keydown.preventDefault();
  const controls = [...document.querySelectorAll('a[href], button, input')].filter(
    (control) => !control.disabled && control.getClientRects().length > 0,
  );
  // A node no longer in the document has no place to go on from: the keys start at an end.
  const from = tabbingFrom?.isConnected ? tabbingFrom : null;
  const [order, onward] = keydown.shiftKey
    ? [controls.reverse(), Node.DOCUMENT_POSITION_PRECEDING]
    : [controls, Node.DOCUMENT_POSITION_FOLLOWING];
  const next = order.find((control) => from && from.compareDocumentPosition(control) & onward) ?? order[0];
  next?.focus();
}

function openTelegram(click) {
  click.preventDefault();
  opener.openUrl(click.currentTarget.href);
}

el.url.addEventListener('input', onUrlChanged);
el.url.addEventListener('keydown', onUrlKeydown);
el.modes.addEventListener('click', onModeClick);
el.chooseFolder.addEventListener('click', chooseFolder);
el.download.addEventListener('click', download);
el.cancel.addEventListener('click', () => core.invoke('cancel_download'));
el.reveal.addEventListener('click', () => opener.revealItemInDir(savedFile));
$('telegram').addEventListener('click', openTelegram);
document.addEventListener('keydown', keepFocusInPage);
// A click on the page's background moves where the keys go on from, as it does in a browser.
document.addEventListener('mousedown', (mousedown) => (tabbingFrom = mousedown.target));
document.addEventListener('focusin', (focusin) => (tabbingFrom = focusin.target));
// An image that fails to load (offline, an error from its host) would show the broken-image glyph:
// without a source the poster shows its gradient, as for a video without a thumbnail.
el.thumbnail.addEventListener('error', () => el.thumbnail.removeAttribute('src'));

$('version').textContent = await app.getVersion();
el.folder.textContent = localStorage.getItem(FOLDER_KEY) ?? (await path.downloadDir());
await deepLink.onOpenUrl((links) => links.forEach((link) => openDeepLink(link)));
(await deepLink.getCurrent())?.forEach((link) => openDeepLink(link));
