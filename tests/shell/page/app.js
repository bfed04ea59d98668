window.appScriptRan = true;
window.__SHELL__.app.getVersion().then((version) => {
  document.getElementById('api').textContent = 'Page API answered: version ' + version;
});
