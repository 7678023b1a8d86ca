// The preset browser: tabs by group and the list of presets under the selected
// tab. It is rendered afresh each time it opens and after every click in it.
// Names are the user's own text, so every element is built with textContent.
import { PRESETS, presetIdx, applyPreset } from './presetState.js';
import { browserTabs, presetsInTab, ALL_TAB } from './presets.js';

let browserGroup = ALL_TAB;
let el = null;

function renderTabs() {
  el.tabs.replaceChildren(
    ...browserTabs(PRESETS).map((tab) => {
      const b = document.createElement('button');
      b.textContent = tab.toUpperCase();
      if (tab === browserGroup) b.className = 'active';
      b.addEventListener('click', () => {
        browserGroup = tab;
        render();
      });
      return b;
    }),
  );
}

function renderList() {
  el.list.replaceChildren(
    ...presetsInTab(PRESETS, browserGroup).map((i) => {
      const row = document.createElement('div');
      row.className = i === presetIdx ? 'browser-item current' : 'browser-item';
      const name = document.createElement('span');
      name.textContent = PRESETS[i].name;
      const grp = document.createElement('span');
      grp.className = 'grp';
      grp.textContent = PRESETS[i].group.toUpperCase();
      row.append(name, grp);
      row.addEventListener('click', () => {
        applyPreset(i);
        renderList();
      });
      return row;
    }),
  );
}

function render() {
  renderTabs();
  renderList();
}

export function openBrowser() {
  render();
  el.overlay.hidden = false;
}

function closeBrowser() {
  el.overlay.hidden = true;
}

export function initPresetBrowser() {
  const $ = (id) => document.getElementById(id);
  el = { overlay: $('browserOverlay'), tabs: $('browserTabs'), list: $('browserList') };
  $('browserClose').addEventListener('click', closeBrowser);
  // The dimmed backdrop itself closes it; clicks on the panel do not.
  el.overlay.addEventListener('click', (e) => {
    if (e.target === el.overlay) closeBrowser();
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !el.overlay.hidden) closeBrowser();
  });
}
